// SPDX-License-Identifier: GPL-3.0-or-later
// quandelscope-sim: the same program with the simulated programmer as its hardware. It needs
// no port and no privileges; the box is set up from quandelscope-sim.ini in the working
// directory.
#include "platform/framework/way_out.h"
#include "platform/port/emergency_port.h"
#include "platform/port/port_io.h"
#include "platform/win/appended_file.h"
#include "platform/win/linux_host.h"
#include "platform/win/signal_watch.h"
#include "sim/sim_config.h"
#include "sim/simulated_programmer.h"
#include "simview/simulator_window.h"

#include "ui/check_command.h"
#include "ui/command_line.h"
#include "ui/panel_app.h"
#include "ui/panel_journal.h"

namespace {

sim::SimulatedProgrammer* the_box = nullptr;

// The emergency switch-off of a crash drives the box itself, as it would drive a real port.
void ReadyForEmergency(win::PortIo& port) {
  static_cast<sim::SimulatedProgrammer&>(port).EnterEmergency();
}
void AfterEmergency(win::PortIo& port) {
  static_cast<sim::SimulatedProgrammer&>(port).FlushTraceFile();
}

#ifdef QUANDELSCOPE_FAULT_HOOK
// Only in the test build of the end-to-end tests, never in the shipped program: a real fault
// (a write into the program's own code, which is mapped read-only) inside the program, the
// first time the link puts 0x77 on the data port. Nothing but a cable test does that, at its
// step 0x77.
class FaultOnByte77 final : public win::PortIo {
 public:
  explicit FaultOnByte77(win::PortIo& box) : box_(box) {}
  std::uint8_t In(std::uint16_t port) override { return box_.In(port); }
  void Out(std::uint16_t port, std::uint8_t value) override {
    if (value == 0x77 && port == sim::kDefaultPortBase) {
      auto* code = reinterpret_cast<volatile std::uint8_t*>(&ReadyForEmergency);
      *code = value;
    }
    box_.Out(port, value);
  }

 private:
  win::PortIo& box_;
};
#endif

// The panel, with the window onto the box beside it for as long as the panel lives.
class CSimPanelApp : public CPanelApp {
 public:
  bool InitInstance() override {
    // It watches the box from the first transfer on; its picture and switches are made when it
    // comes up beside the panel, so the start-up warning and the panel need not wait for them.
    simview::SimulatorWindow view(*the_box, sim::kSimConfigFile,
                                  simview::SimulatorWindow::Contents::kWhenShown);
    view.FollowMainWindow();
    return CPanelApp::InitInstance();
  }
};

}  // namespace

CSimPanelApp theApp;

namespace {

// The check on the simulated box, set up from quandelscope-sim.ini as for the panel.
int CheckSimulation(const CheckOptions& options) {
  win::WatchSignals();
  win::InstallLinuxHostForSimulation();
  sim::SimulatedProgrammer box;
  sim::ApplySimConfig(sim::LoadSimConfig(), box);
  win::ScopedPort port_scope(box);
  win::ArmEmergencyPortObject(box, box.port_base(), ReadyForEmergency, AfterEmergency);
  CheckTarget target;
  target.program = "quandelscope-sim";
  target.version = CheckProgramVersion();
  target.open_port = [](std::string&) -> std::optional<std::string> { return "simulator"; };
  target.after_switch_off = [&box] { box.FlushTraceFile(); };
  CheckStreams streams;
  streams.progress = win::StandardErrorIsTerminal();
  const int status = RunCheck(options, target, streams);
  win::DisarmEmergencyPortObject(box);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = AnswerCommandLine(argc, argv, Program::kSimulation, CheckSimulation))
    return *status;
  // The host's version query and priorities; a port-access driver with nothing to grant.
  win::InstallLinuxHostForSimulation();
  sim::SimulatedProgrammer box;
  sim::ApplySimConfig(sim::LoadSimConfig(), box);
  the_box = &box;
#ifdef QUANDELSCOPE_FAULT_HOOK
  FaultOnByte77 faulting_port(box);
  win::ScopedPort port_scope(faulting_port);
#else
  win::ScopedPort port_scope(box);
#endif
  win::ArmEmergencyPortObject(box, box.port_base(), ReadyForEmergency, AfterEmergency);
  SetPanelJournalIdentity("quandelscope-sim", [] { return std::string("simulator"); });
  // In instant mode the trace is written with a buffer; on every way out that does not come
  // back here (a signal, a lost display, a fatal error) the buffer reaches the file first.
  win::WayOutStep flush_trace([&box] { box.FlushTraceFile(); });
  const int status = win::RunApplication(theApp, argc, argv);
  win::DisarmEmergencyPortObject(box);
  return status;
}
