// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the engine tests: a fresh simulated programmer in instant mode found by the
// ordinary search, the default settings with a time-out short enough for a box that does not
// answer, recorded message boxes, and a runner that keeps what the test did with it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "checks/report.h"
#include "checks/run_context.h"
#include "link/link.h"
#include "platform/port/port_io.h"
#include "recording_message_boxes.h"
#include "scoped_link_state.h"
#include "settings/settings.h"
#include "sim/simulated_programmer.h"

// A runner without a window: counts what a test asks of it, and sets the cancel flag at the
// `cancel_at_step`-th step (0: never).
class RecordingRun final : public checks::RunContext {
 public:
  void PrepareProgress(std::uint32_t total) override { prepared.push_back(total); }
  void StepProgress() override {
    ++steps;
    if (steps == cancel_at_step) cancel = 1;
  }
  void RestartProgress() override { ++restarts; }
  std::int32_t CancelRequested() const override { return cancel; }
  void Report(const std::string& text, const std::string& details) override {
    reports.push_back(text);
    report_details.push_back(details);
  }
  void LookAfterWindows() override { ++looked_after; }

  std::vector<std::uint32_t> prepared;
  std::uint64_t steps = 0;
  std::uint64_t cancel_at_step = 0;
  int restarts = 0;
  int looked_after = 0;
  std::int32_t cancel = 0;
  std::vector<std::string> reports;
  std::vector<std::string> report_details;
};

class CheckTest : public ::testing::Test {
 protected:
  CheckTest() : port_(box) {
    // An answering PIC needs a few dozen reads per wait; a silent one costs no more than this.
    Settings.TimeOut = 2000;
    SetLinkPorts(Settings.PortAdress);
    box.SetRealtime(false);
  }

  // The link as at program start, on the settings' port, for a fresh box.
  static void FreshLink() {
    ResetLinkState();
    SetLinkPorts(Settings.PortAdress);
  }

  // The search as start-up makes it; its messages forgotten.
  int Search() {
    const int result = SearchProgrammer();
    boxes.Clear();
    return result;
  }

  ScopedLinkState link_state_;
  sim::SimulatedProgrammer box;
  ScopedRecordingMessageBoxes boxes;
  RecordingRun run;

 private:
  win::ScopedPort port_;
};

// A finding in the terms the tables state it.
struct Named {
  checks::FindingKind kind;
  std::string line;
  int socket_pin;
  int db25_pin;
  std::string other_line = {};

  bool operator==(const Named&) const = default;
};

inline std::vector<Named> Names(const std::vector<checks::Finding>& findings) {
  std::vector<Named> names;
  for (const checks::Finding& f : findings)
    names.push_back({f.kind, f.line, f.socket_pin, f.db25_pin, f.other_line});
  return names;
}

inline void PrintTo(const Named& n, std::ostream* os) {
  *os << "{kind " << static_cast<int>(n.kind) << ", " << n.line << ", socket pin " << n.socket_pin
      << ", DB-25 pin " << n.db25_pin << (n.other_line.empty() ? "" : ", with " + n.other_line)
      << "}";
}
