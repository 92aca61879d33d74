// SPDX-License-Identifier: GPL-3.0-or-later
// quandelscope: the program for a real programmer box on the printer port.
#include "platform/win/appended_file.h"
#include "platform/win/linux_host.h"
#include "platform/win/signal_watch.h"
#include "settings/settings.h"
#include "ui/check_command.h"
#include "ui/command_line.h"
#include "ui/panel_app.h"
#include "ui/panel_journal.h"
#include "ui/port_doctor_messages.h"

CPanelApp theApp;

namespace {

// The check on the real port: the host's printer port, opened once the host is set up.
int CheckHardware(const CheckOptions& options) {
  win::WatchSignals();
  win::LinuxHost& host = win::InstallLinuxHost(Settings.PortAdress);
  CheckStreams streams;
  streams.progress = win::StandardErrorIsTerminal();
  return RunCheck(options, HardwareCheckTarget(host), streams);
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = AnswerCommandLine(argc, argv, Program::kHardware, CheckHardware))
    return *status;
  // The printer port at the configured base, followed at every transfer, and the host's
  // version query, priorities and port-access driver. While the port cannot be used the link
  // meets an empty bus and says so with its own messages.
  win::LinuxHost& host = win::InstallLinuxHost(Settings.PortAdress);
  SetPanelJournalIdentity("quandelscope", [&host]() -> std::string {
    if (host.port().backend() == win::HardwarePort::Backend::kPpdev) return "ppdev";
    if (host.port().backend() == win::HardwarePort::Backend::kDirectIo) return "direct-io";
    return "";
  });
  // What stands between the program and the box, read once per start (a few dozen small file
  // reads): the details of the port set-up's failures and of the time-outs, and the
  // preferences' tooltip.
  static win::RealLinuxSystem machine;
  static doctor::PortDoctor port_doctor(machine, Settings.PortAdress);
  port_doctor.Survey();
  InstallPortDoctorMessages(&port_doctor);
  return win::RunApplication(theApp, argc, argv);
}
