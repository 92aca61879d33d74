// SPDX-License-Identifier: GPL-3.0-or-later
// The check from the command line in-process: its options, the real port's refusals on a fake
// machine (a claim held by another process stops it before the port is touched), the simulated
// box healthy and faulty, and the record it leaves in the journal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doubles/fake_machine.h"
#include "link/link.h"
#include "platform/port/port_io.h"
#include "platform/win/linux_host.h"
#include "platform/win/window_registry.h"
#include "scoped_working_directory.h"
#include "settings/settings.h"
#include "sim/sim_observer.h"
#include "sim/simulated_programmer.h"
#include "ui/check_command.h"
#include "ui/command_line.h"
#include "ui/journal.h"

namespace {

CommandLineRequest Read(std::vector<const char*> arguments) {
  return ReadCommandLine(arguments);
}

TEST(CheckOptions, TheCheckAndItsOptionsAreReadAndMisuseIsSaidPrecisely) {
  using Action = CommandLineRequest::Action;
  const CommandLineRequest all =
      Read({"--check", "--json", "-", "--port", "0x3BC", "--walk", "--strobes"});
  EXPECT_EQ(all.action, Action::kCheck);
  EXPECT_EQ(all.check, (CheckOptions{true, true, std::string("-"), 0x3BC}));
  EXPECT_EQ(Read({"--port", "278", "--check"}).check.port, 0x278);

  struct Refused {
    std::vector<const char*> arguments;
    const char* argument;
    const char* why;
  };
  for (const Refused& r : {
           Refused{{"--json", "x.json"}, "--json", "needs --check"},
           Refused{{"--walk"}, "--walk", "needs --check"},
           Refused{{"--check", "--json"}, "--json", "needs a file name or -"},
           Refused{{"--check", "--port", "1FF"}, "--port", "needs a port base"},
           Refused{{"--check", "--port", "401"}, "--port", "needs a port base"},
           Refused{{"--check", "--port", "lpt1"}, "--port", "needs a port base"},
           Refused{{"--check", "--journal"}, "--journal", "cannot go with --check"},
           Refused{{"--check", "--bogus"}, "--bogus", ""},
       }) {
    const CommandLineRequest request = Read(r.arguments);
    EXPECT_EQ(request.action, Action::kRefuse) << r.argument;
    EXPECT_EQ(request.refused, r.argument);
    EXPECT_EQ(request.why.rfind(r.why, 0), 0u) << request.why;
  }
  EXPECT_EQ(RefusalText(Program::kHardware, "--json", "needs --check"),
            "quandelscope: --json needs --check (try --help)\n");

  EXPECT_EQ(Read({"--journal"}).action, Action::kJournal);
  EXPECT_EQ(Read({"--journal"}).journal_entries, 10u);
  EXPECT_EQ(Read({"--journal", "3"}).journal_entries, 3u);
  // --help still answers first, whatever stands beside it.
  EXPECT_EQ(Read({"--check", "--help"}).action, Action::kHelp);
  const std::string help = HelpText(Program::kSimulation);
  for (const char* option : {"--check", "--walk", "--strobes", "--json FILE", "--port BASE",
                             "--journal [N]", "3 no programmer answered"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

class CheckRun : public ::testing::Test {
 protected:
  CheckRun() {
    ResetLinkState();
    Settings = SettingsRecord{};
  }
  ~CheckRun() override {
    ResetLinkState();
    Settings = SettingsRecord{};
  }

  int Run(const CheckTarget& target, const CheckOptions& options = {}) {
    CheckStreams streams;
    streams.out = &out_;
    streams.err = &err_;
    streams.journal_path = journal_path_;
    return RunCheck(options, target, streams, &record_);
  }

  static CheckTarget SimulatedTarget() {
    CheckTarget target;
    target.program = "quandelscope-sim";
    target.version = "V2.34";
    target.open_port = [](std::string&) -> std::optional<std::string> { return "simulator"; };
    return target;
  }

  ScopedWorkingDirectory cwd_{"qs-check"};
  std::string journal_path_ = (cwd_.path() / "state" / "journal.jsonl").string();
  std::ostringstream out_, err_;
  checks::CheckRecord record_;
};

TEST_F(CheckRun, APortClaimedByAnotherProcessIsRefusedBeforeTheBoxIsTouched) {
  win::FakeMachine machine;
  machine.AddParport(0, 0x378);
  machine.LoadPpdev();
  machine.AttachStatus(0x378, win::FakeMachine::InstantPic());
  machine.HoldPortClaim(0x378, 4242, "quandelscope");
  win::LinuxHost host(machine, Settings.PortAdress);
  host.Install();

  EXPECT_EQ(Run(HardwareCheckTarget(host)), kExitPortUnusable);
  EXPECT_NE(err_.str().find("The port at 0x378 cannot be used: another program or a kernel "
                            "driver holds the port."),
            std::string::npos)
      << err_.str();
  EXPECT_EQ(machine.PortInstructions(), 0u);
  EXPECT_TRUE(machine.Calls("ioctl").empty());
  EXPECT_EQ(record_.outcome, checks::RunOutcome::kPortUnusable);
  EXPECT_TRUE(record_.tests.empty());
  // Refused runs are kept too: the journal says why the box was not checked.
  const auto kept = checks::Journal(journal_path_, "q").Last(5);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].outcome, "port-unusable");
  EXPECT_NE(out_.str().find("Result: the port cannot be used now (exit status 4)"),
            std::string::npos);
  host.Uninstall();
}

TEST_F(CheckRun, OnAClaimedPpdevPortTheCheckRunsAndNamesWhatTheBusReads) {
  win::FakeMachine machine;
  machine.AddParport(0, 0x378);
  machine.LoadPpdev();
  machine.SetLpMembership(win::FakeMachine::LpMembership::kMember);
  // A PIC that answers every handshake, and a read-back that always shows 0.
  machine.AttachStatus(0x378, win::FakeMachine::InstantPic(0x00));
  machine.KeepLog(false);  // 600000 port operations
  win::LinuxHost host(machine, Settings.PortAdress);
  host.Install();

  EXPECT_EQ(Run(HardwareCheckTarget(host)), kExitCheckFault);
  EXPECT_EQ(record_.backend, "ppdev");
  ASSERT_EQ(record_.tests.size(), 3u);
  EXPECT_EQ(record_.tests[1].record.name, "Kabeltest");
  EXPECT_EQ(record_.tests[1].record.errors, 100000u - 100000u / 256 - 1);  // all but the zeros
  EXPECT_NE(record_.FindingCount(), 0u);
  EXPECT_NE(out_.str().find("Kabeltest   FAILED"), std::string::npos) << out_.str();
  host.Uninstall();
}

TEST_F(CheckRun, TheSimulatedBoxHealthyAndFaultyWithItsSettingsAndPortOverride) {
  sim::SimulatedProgrammer box;
  win::ScopedPort port(box);
  // The settings file as the panel keeps it; --port overrides the base and nothing is saved.
  std::ofstream("QUELVARO.INI") << "[Hardware]\r\nPortAdress=3bc\r\nTimeOut=2000000\r\n";
  EXPECT_EQ(Run(SimulatedTarget()), kExitNoProgrammer);  // the box answers at 0x378 only
  EXPECT_EQ(record_.port_base, 0x3BC);
  EXPECT_EQ(record_.time_out, 2000000u);

  CheckOptions at_378;
  at_378.port = 0x378;
  // While it works the box, the check shows siblings the busy window's title.
  CheckTarget target = SimulatedTarget();
  bool busy_shown = false;
  target.open_port = [&busy_shown](std::string&) -> std::optional<std::string> {
    busy_shown = win::FindWindowA(nullptr, "QuelvaronDevil");
    return "simulator";
  };
  EXPECT_EQ(Run(target, at_378), 0) << out_.str();
  EXPECT_TRUE(busy_shown);
  EXPECT_FALSE(win::FindWindowA(nullptr, "QuelvaronDevil"));
  std::vector<std::string> names;
  for (const auto& t : record_.tests) names.push_back(t.record.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Suche", "Kabeltest", "BitToggle"}));
  EXPECT_EQ(record_.FindingCount(), 0u);
  std::ifstream settings("QUELVARO.INI", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(settings), {}),
            "[Hardware]\r\nPortAdress=3bc\r\nTimeOut=2000000\r\n");

  // Stuck D3 at the socket: status 1, the finding named in the table and in the record.
  box.SetDataStuckLow(0x08);
  out_.str("");
  EXPECT_EQ(Run(SimulatedTarget(), at_378), kExitCheckFault);
  EXPECT_NE(out_.str().find("D3 (socket pin 17) is stuck at 0"), std::string::npos) << out_.str();
  EXPECT_EQ(record_.tests[1].record.findings.at(0).kind, checks::FindingKind::kStuckAt0);
  // The switch-off came last: the box's outputs are down.
  EXPECT_EQ(box.Output(reg::kData), 0);
  EXPECT_EQ(box.Output(reg::kStrobeDac), 0);
  EXPECT_EQ(checks::Journal(journal_path_, "q").Last(10).size(), 3u);
}

// Unplugs the cable once the read-back of a data byte is complete: after `bytes` transfers to
// the data register, at the next one to register 8.
class Unplug final : public sim::SimObserver {
 public:
  Unplug(sim::SimulatedProgrammer& box, std::uint64_t bytes) : box_(box), after_(bytes) {
    box_.SetObserver(this);
  }
  ~Unplug() { box_.SetObserver(nullptr); }
  Interest Follows() const override { return {true, 0}; }
  void TransferCompleted(std::uint64_t, std::uint8_t reg, std::uint8_t) override {
    if (reg == reg::kData) ++count_;
    if (reg == reg::kVppRelays && count_ == after_) box_.SetNoAnswer(0xFF);
  }

 private:
  sim::SimulatedProgrammer& box_;
  std::uint64_t after_;
  std::uint64_t count_ = 0;
};

TEST_F(CheckRun, AProgrammerLostInATestEndsTheRunThereWithTheRestNotRun) {
  sim::SimulatedProgrammer box;
  win::ScopedPort port(box);
  // The search's three test bytes and its closing zero, then 1000 bytes of the cable test: the
  // 1001st finds nobody.
  Unplug unplug(box, 4 + 1000);
  EXPECT_EQ(Run(SimulatedTarget()), kExitCheckFault) << out_.str();
  ASSERT_EQ(record_.tests.size(), 3u);
  EXPECT_EQ(checks::TestOutcomeName(record_.tests[0]), "passed");
  EXPECT_EQ(checks::TestOutcomeName(record_.tests[1]), "error");
  EXPECT_EQ(record_.tests[1].record.link_result, kLinkTimeout);
  EXPECT_EQ(checks::TestOutcomeName(record_.tests[2]), "not-run");
  // The cable goes as the PIC finishes the read-back's transfer to register 8, which the link
  // then never sees finished: its time-out, the next data byte's, and the switch-off's one,
  // all with the test that met them.
  EXPECT_EQ(record_.tests[1].messages,
            (std::vector<std::string>{kTimeoutMessage, kTimeoutMessage, kTimeoutMessage}));

  EXPECT_TRUE(record_.tests[0].messages.empty());
  EXPECT_NE(out_.str().find("Kabeltest   ERROR"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("BitToggle   not-run"), std::string::npos) << out_.str();
}

}  // namespace
