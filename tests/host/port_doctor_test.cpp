// SPDX-License-Identifier: GPL-3.0-or-later
// The port doctor over fake machines: one table of the machine states a technician meets, each
// with its verdict and command, checked against what the port backends really do there; the
// port set-up's messages in each state, unchanged in text and count with the doctor installed;
// the details of those messages; the report and the tooltip.
#include "host/port_doctor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "doubles/fake_machine.h"
#include "host_fixture.h"
#include "platform/port/printer_port.h"
#include "platform/win/linux_host.h"
#include "read_only_system.h"

namespace {

using doctor::Verdict;
using win::FakeMachine;

constexpr std::uint16_t kBase = 0x378;

struct MachineState {
  const char* name;
  std::function<void(FakeMachine&)> build;
  Verdict verdict;
  std::string line;
  std::string command;
};

const std::vector<MachineState>& States() {
  static const std::vector<MachineState> states = {
      {"no port", [](FakeMachine&) {}, Verdict::kNoPort,
       "Not ready: this machine has no parallel port (parport_pc not loaded)",
       "sudo modprobe parport_pc"},
      {"ready through ppdev",
       [](FakeMachine& m) {
         m.AddParport(0, kBase);
         m.LoadPpdev();
       },
       Verdict::kReadyPpdev, "Ready: the port at 0x378 is /dev/parport0, through ppdev", ""},
      {"ppdev not loaded", [](FakeMachine& m) { m.AddParport(0, kBase); }, Verdict::kPpdevNotLoaded,
       "Not ready: ppdev is not loaded, so the port at 0x378 has no /dev/parport0",
       "sudo modprobe ppdev"},
      {"user not in lp",
       [](FakeMachine& m) {
         m.AddParport(0, kBase);
         m.LoadPpdev();
         m.SetLpMembership(FakeMachine::LpMembership::kOutside);
       },
       Verdict::kNotInGroup,
       "Not ready: user tech may not open /dev/parport0 (group lp, mode 0660)",
       "sudo adduser \"$USER\" lp"},
      {"in lp, not yet in this login",
       [](FakeMachine& m) {
         m.AddParport(0, kBase);
         m.LoadPpdev();
         m.SetLpMembership(FakeMachine::LpMembership::kAddedSinceLogin);
       },
       Verdict::kGroupNotActive,
       "Not ready: user tech is in group lp, but not in this login (/dev/parport0: group lp, "
       "mode 0660)",
       "newgrp lp"},
      {"held by lp",
       [](FakeMachine& m) {
         m.AddParport(0, kBase);
         m.LoadPpdev();
         m.LoadLp(0);
       },
       Verdict::kHeldByLp, "Not ready: the printer driver lp holds parport0 (0x378)",
       "sudo rmmod lp"},
      {"held by another Quandelscope",
       [](FakeMachine& m) {
         m.AddParport(0, kBase);
         m.LoadPpdev();
         m.HoldPortClaim(kBase, 4242, "quandelscope");
       },
       Verdict::kHeldByQuandelscope,
       "Not ready: another Quandelscope holds the port at 0x378 (pid 4242, quandelscope)",
       "kill 4242"},
      {"PCIe port at 0xD010",
       [](FakeMachine& m) {
         m.AddParport(0, 0xD010);
         m.LoadPpdev();
       },
       Verdict::kWrongBase,
       "Not ready: no port at 0x378; this machine's port is at 0xD010 (parport0)",
       "Prefs > Portadresse: 0xD010"},
      {"USB adapter only", [](FakeMachine& m) { m.AddUsbPrinter(0); }, Verdict::kUsbAdapterOnly,
       "Not ready: only a USB printer adapter (/dev/usb/lp0); it cannot drive the programmer box",
       ""},
      {"PCI card without driver",
       [](FakeMachine& m) {
         m.LoadParportPc();
         m.AddPciParportCard("0000:03:00.0", "1415", "c118", false);
       },
       Verdict::kPciCardWithoutDriver,
       "Not ready: the PCI parallel-port card 0000:03:00.0 (1415:c118) has no driver; "
       "parport_pc does not know it",
       "echo \"1415 c118\" | sudo tee /sys/bus/pci/drivers/parport_pc/new_id"},
      {"root with direct I/O, no ppdev",
       [](FakeMachine& m) {
         m.AddParport(0, kBase);
         m.SetEuid(0);
         m.SetRawIo(true);
       },
       Verdict::kReadyDirectIo,
       "Ready: the port at 0x378 by direct port I/O (root, ppdev not loaded)", ""},
  };
  return states;
}

bool IsReady(Verdict verdict) {
  return verdict == Verdict::kReadyPpdev || verdict == Verdict::kReadyDirectIo;
}

// Each state's verdict and command; and the verdict agrees with what opening the port there
// gives: ready exactly where it opens, through the backend the verdict names.
TEST(PortDoctor, EachMachineStateGetsItsVerdictAndCommand) {
  for (const MachineState& state : States()) {
    SCOPED_TRACE(state.name);
    FakeMachine machine;
    state.build(machine);
    const doctor::MachineSurvey survey = doctor::SurveyMachine(machine);
    const doctor::Diagnosis d = doctor::Diagnose(survey, kBase);
    EXPECT_EQ(d.verdict, state.verdict);
    EXPECT_EQ(d.line, state.line);
    EXPECT_EQ(d.command, state.command);
    EXPECT_EQ(d.ready, IsReady(state.verdict));
    EXPECT_FALSE(d.cause.empty());
    // The survey only reads.
    EXPECT_TRUE(machine.Calls("open").empty());
    EXPECT_TRUE(machine.Calls("lock").empty());
    EXPECT_TRUE(machine.Calls("ioperm").empty());
    EXPECT_TRUE(machine.Calls("modprobe").empty());

    const win::PortOpening opening = win::OpenPrinterPort(machine, kBase);
    EXPECT_EQ(opening.backend != nullptr, d.ready);
    if (d.ready) {
      EXPECT_EQ(opening.ppdev, state.verdict == Verdict::kReadyPpdev);
    }
  }
}

TEST(PortDoctor, ThePortsOwnDriversAndOtherPortsAreSeen) {
  FakeMachine machine;
  machine.AddParport(0, kBase);
  machine.AddParport(1, 0xD010);
  machine.LoadPpdev();
  machine.WriteFile("/proc/sys/dev/parport/parport1/modes", "PCSPP,TRISTATE,EPP,ECP\n");
  machine.AddUsbPrinter(0);
  machine.AddPciParportCard("0000:03:00.0", "1415", "c118", true);
  const doctor::MachineSurvey survey = doctor::SurveyMachine(machine);
  ASSERT_EQ(survey.ports.size(), 2u);
  EXPECT_EQ(survey.ports[1].base, 0xD010);
  EXPECT_EQ(survey.ports[1].modes, "PCSPP,TRISTATE,EPP,ECP");
  EXPECT_EQ(survey.ports[0].hardware, "parport_pc");
  EXPECT_EQ(survey.user, "tech");
  EXPECT_EQ(survey.pid, 4000);
  EXPECT_EQ(survey.usb_printers, std::vector<std::string>{"/dev/usb/lp0"});
  ASSERT_EQ(survey.pci_cards.size(), 1u);
  EXPECT_TRUE(survey.pci_cards[0].driver);
  // With both ports there, either base is ready; a base of neither names the first.
  EXPECT_TRUE(doctor::Diagnose(survey, 0xD010).ready);
  EXPECT_EQ(doctor::Diagnose(survey, 0x278).line,
            "Not ready: no port at 0x278; this machine's port is at 0x378 (parport0)");
}

// A device node that lets no group in: joining a group would not help, the file's rights would.
TEST(PortDoctor, ADeviceForRootAloneIsNotTheUsers) {
  FakeMachine machine;
  machine.AddParport(0, kBase);
  machine.LoadPpdev();
  machine.DenyDevice(0);
  const doctor::Diagnosis d = doctor::Diagnose(doctor::SurveyMachine(machine), kBase);
  EXPECT_EQ(d.verdict, Verdict::kDeviceForRootOnly);
  EXPECT_EQ(d.line, "Not ready: /dev/parport0 lets no group in (group root, mode 0600)");
  EXPECT_EQ(d.command, "sudo chgrp lp /dev/parport0 && sudo chmod 0660 /dev/parport0");
  EXPECT_EQ(win::OpenPrinterPort(machine, kBase).refusal, win::PortRefusal::kNoPermission);
}

// Root under kernel lockdown has no port instructions: without ppdev the port is not ready.
TEST(PortDoctor, LockdownRefusesDirectIoEvenToRoot) {
  FakeMachine machine;
  machine.AddParport(0, kBase);
  machine.SetEuid(0);
  machine.SetRawIo(true);
  machine.WriteFile("/sys/kernel/security/lockdown", "none [integrity] confidentiality\n");
  EXPECT_EQ(doctor::Diagnose(doctor::SurveyMachine(machine), kBase).verdict,
            Verdict::kPpdevNotLoaded);
  machine.WriteFile("/sys/kernel/security/lockdown", "[none] integrity confidentiality\n");
  EXPECT_EQ(doctor::Diagnose(doctor::SurveyMachine(machine), kBase).verdict,
            Verdict::kReadyDirectIo);
}

// This process's own claim is no other program's: the panel with the port open still reads as
// ready.
TEST(PortDoctor, OurOwnClaimIsNotAnotherProgram) {
  FakeMachine machine;
  machine.AddParport(0, kBase);
  machine.LoadPpdev();
  machine.HoldPortClaim(kBase, 4000, "quandelscope");
  EXPECT_EQ(doctor::Diagnose(doctor::SurveyMachine(machine), kBase).verdict, Verdict::kReadyPpdev);
}

TEST(PortDoctor, ThePortsReportShowsTheTableAndEndsInTheVerdict) {
  FakeMachine machine;
  machine.AddParport(0, kBase);
  machine.LoadPpdev();
  machine.LoadLp(0);
  machine.AddUsbPrinter(0);
  const std::string report = doctor::PortsReport(doctor::SurveyMachine(machine), kBase);
  EXPECT_NE(report.find("Printer ports (configured base 0x378):\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  parport0  0x378   /dev/parport0    group lp 0660"), std::string::npos)
      << report;
  EXPECT_NE(report.find(" lp "), std::string::npos) << report;
  EXPECT_NE(report.find("ppdev: loaded\n"), std::string::npos) << report;
  EXPECT_NE(report.find("USB printer adapter: /dev/usb/lp0 (cannot drive the box)\n"),
            std::string::npos)
      << report;
  const std::string ending =
      "\nNot ready: the printer driver lp holds parport0 (0x378)\n  Run: sudo rmmod lp\n"
      "  Then: to keep it off at boot: echo \"blacklist lp\" | sudo tee "
      "/etc/modprobe.d/no-lp.conf\n";
  ASSERT_GE(report.size(), ending.size());
  EXPECT_EQ(report.substr(report.size() - ending.size()), ending) << report;
}

TEST(PortDoctor, TheTooltipListsTheMachinesBases) {
  FakeMachine machine;
  EXPECT_EQ(doctor::PortBasesTooltip(doctor::SurveyMachine(machine)),
            "Dieser Rechner hat keinen Druckerport.");
  machine.AddParport(0, kBase);
  machine.AddParport(1, 0xD010);
  EXPECT_EQ(doctor::PortBasesTooltip(doctor::SurveyMachine(machine)),
            "Druckerports dieses Rechners:\n0x378 (parport0)\n0xD010 (parport1)");
}

// The one test of the doctor on the machine it runs on: the survey only reads (every other call
// goes to a guard that refuses and notes it), sees the kernel's parports as they are, and its
// verdict for 0x378 names a port only where the kernel lists one.
TEST(PortDoctorOnThisMachine, OnlyReadsAndSeesTheKernelsPorts) {
  win::RealLinuxSystem real;
  ReadOnlySystem system(real);
  const doctor::MachineSurvey survey = doctor::SurveyMachine(system);
  EXPECT_EQ(system.refused(), std::vector<std::string>{});
  EXPECT_EQ(survey.ports.size(), win::FindKernelParports(real).size());
  EXPECT_EQ(static_cast<unsigned>(survey.uid), real.Geteuid());
  const doctor::Diagnosis d = doctor::Diagnose(survey, kBase);
  EXPECT_FALSE(d.line.empty());
  if (survey.ports.empty()) {
    EXPECT_FALSE(d.ready);
    EXPECT_TRUE(d.verdict == Verdict::kNoPort || d.verdict == Verdict::kUsbAdapterOnly ||
                d.verdict == Verdict::kPciCardWithoutDriver)
        << d.line;
  }
}

// ---- The port set-up's messages ----

// The start's host set-up (DetectOs with the port-access driver) over one machine state, with
// or without the doctor: the boxes it showed.
std::vector<MessageEvent> StartUp(const MachineState& state, bool with_doctor,
                                  std::int32_t debug_nt = 0) {
  ResetHostState();
  Settings.DebugNT = debug_nt;
  FakeMachine machine;
  state.build(machine);
  win::LinuxHost host(machine, Settings.PortAdress);
  host.Install();
  doctor::PortDoctor port_doctor(machine, Settings.PortAdress);
  if (with_doctor) doctor::InstallPortDoctor(&port_doctor);
  std::vector<MessageEvent> events;
  {
    ScopedRecordingMessageBoxes boxes;
    DetectOs();
    events = boxes.events();
  }
  doctor::InstallPortDoctor(nullptr);
  host.Uninstall();
  ResetHostState();
  return events;
}

TEST(PortDoctorMessages, TheSetUpMessagesKeepTheirTextsAndCountInEveryState) {
  for (const auto& [state, debug_nt] : [] {
         std::vector<std::pair<MachineState, std::int32_t>> runs;
         for (const MachineState& state : States())
           for (const std::int32_t debug_nt : {0, 1}) runs.emplace_back(state, debug_nt);
         return runs;
       }()) {
    SCOPED_TRACE(std::string(state.name) + ", DebugNT " + std::to_string(debug_nt));
    const std::vector<MessageEvent> plain = StartUp(state, false, debug_nt);
    const std::vector<MessageEvent> doctored = StartUp(state, true, debug_nt);
    ASSERT_EQ(doctored.size(), plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
      EXPECT_EQ(doctored[i].kind, plain[i].kind);
      EXPECT_EQ(doctored[i].text, plain[i].text);
      EXPECT_EQ(doctored[i].type, plain[i].type);
      EXPECT_EQ(plain[i].details, "");
      // Every message of the set-up that the doctor explains is one of the two failures.
      if (!doctored[i].details.empty()) {
        EXPECT_TRUE(doctored[i].text == kNoServiceManagerText ||
                    doctored[i].text == kDeviceFailedText);
      }
    }
    // A ready port shows nothing at all (with DebugNT, the system's empty description).
    if (IsReady(state.verdict)) {
      EXPECT_EQ(doctored.size(), static_cast<std::size_t>(debug_nt));
    }
  }
}

const MachineState& State(Verdict verdict) {
  for (const MachineState& state : States())
    if (state.verdict == verdict) return state;
  throw std::logic_error("no such state");
}

TEST(PortDoctorMessages, TheFailureMessagesCarryTheCauseAndTheCommand) {
  {
    const auto events = StartUp(State(Verdict::kNotInGroup), true);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, kNoServiceManagerText);
    EXPECT_EQ(events[0].details,
              "Ursache: Der Benutzer tech darf /dev/parport0 nicht öffnen (Gruppe lp, Modus "
              "0660).\n\nBefehl:\nsudo adduser \"$USER\" lp\n\nAbhilfe: Den Benutzer in die "
              "Gruppe lp aufnehmen, dann ab- und wieder anmelden.\n\nAlles über die Ports dieses "
              "Rechners: quandelscope --ports");
  }
  {
    const auto events = StartUp(State(Verdict::kHeldByLp), true);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, kNoServiceManagerText);
    EXPECT_NE(events[0].details.find("Ursache: Der Druckertreiber lp des Kernels hält parport0 "
                                     "(0x378)."),
              std::string::npos);
    EXPECT_NE(events[0].details.find("Befehl:\nsudo rmmod lp\n\nAbhilfe: lp entladen"),
              std::string::npos);
  }
  {
    // Root: the service steps run, and the second open of the device fails.
    MachineState root_beside_lp = State(Verdict::kHeldByLp);
    const auto build = root_beside_lp.build;
    root_beside_lp.build = [build](FakeMachine& m) {
      build(m);
      m.SetEuid(0);
    };
    const auto events = StartUp(root_beside_lp, true);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, kDeviceFailedText);
    EXPECT_NE(events[0].details.find("Befehl:\nsudo rmmod lp\n"), std::string::npos);
  }
  {
    const auto events = StartUp(State(Verdict::kWrongBase), true);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].details.find("In den PREFS die Portadresse 0xD010 eintragen"),
              std::string::npos)
        << events[0].details;
  }
}

}  // namespace
