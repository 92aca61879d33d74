// quandelscope: the program for a real programmer box on the printer port.
#include "settings/settings.h"
#include "ui/panel_app.h"

#ifdef QS_HAVE_HARDWARE_PORT
#include "platform/port/hardware_port.h"
#include "platform/port/linux_system.h"
#endif

CPanelApp theApp;

int main(int argc, char** argv) {
#ifdef QS_HAVE_HARDWARE_PORT
  // The port follows the configured base address at every transfer; while it cannot be used
  // the link meets an empty bus and says so with its own messages.
  win::RealLinuxSystem system;
  win::HardwarePort port(system, Settings.PortAdress);
  win::ScopedPort port_scope(port);
#endif
  return win::RunApplication(theApp, argc, argv);
}
