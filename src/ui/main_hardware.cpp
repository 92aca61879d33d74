// quandelscope: the program for a real programmer box on the printer port.
#include "platform/win/linux_host.h"
#include "settings/settings.h"
#include "ui/command_line.h"
#include "ui/panel_app.h"
#include "ui/port_doctor_messages.h"

CPanelApp theApp;

int main(int argc, char** argv) {
  if (const auto status = AnswerCommandLine(argc, argv, Program::kHardware)) return *status;
  // The printer port at the configured base, followed at every transfer, and the host's
  // version query, priorities and port-access driver. While the port cannot be used the link
  // meets an empty bus and says so with its own messages.
  win::InstallLinuxHost(Settings.PortAdress);
  // What stands between the program and the box, read once per start (a few dozen small file
  // reads): the details of the port set-up's failures and of the time-outs, and the
  // preferences' tooltip.
  static win::RealLinuxSystem machine;
  static doctor::PortDoctor port_doctor(machine, Settings.PortAdress);
  port_doctor.Survey();
  InstallPortDoctorMessages(&port_doctor);
  return win::RunApplication(theApp, argc, argv);
}
