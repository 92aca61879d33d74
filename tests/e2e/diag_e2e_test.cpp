// SPDX-License-Identifier: GPL-3.0-or-later
// The automatic tests started from the panel of the built quandelscope-sim with the mouse, on a
// simulated programmer with a fault: each run ends with its report and the trace holds every
// transfer of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

// "Kabeltest" and "BitToggle" clicked with the mouse on a programmer whose D0 is stuck low:
// each run ends with its report, the trace holds every transfer of both, and the panel is
// idle again afterwards and closes with the switch-off.
TEST_F(PanelEndToEnd, TheDataTestsRunFromTheMouseAndEndWithTheirReports) {
  extra_simulator_settings_ = "[Faults]\nDataStuckLow=0x01\n";
  StartProgram();
  // The search's bus check finds the stuck line (test byte 0xA5), then the warning.
  for (int i = 0; i < 2; ++i) {
    const xcb_window_t box = x_->AwaitWindow(kBoxTitle);
    ASSERT_NE(box, XCB_WINDOW_NONE);
    PressKey(box, "Return");
    ASSERT_TRUE(
        WaitUntil([&] { return x_->Windows(kBoxTitle) != std::vector{box}; }, kWindowTimeout_ms));
  }
  const xcb_window_t panel = x_->AwaitWindow(kPanelTitle);
  ASSERT_NE(panel, XCB_WINDOW_NONE) << "no idle panel";
  ASSERT_TRUE(WaitUntil([&] { return x_->Windows(kBoxTitle).empty(); }, kWindowTimeout_ms));

  // A whole run takes a moment on a sanitizer build.
  for (const int control : {panel_id::kKabeltest, panel_id::kBitToggle}) {
    SCOPED_TRACE(control);
    ClickControl(panel, control);
    xcb_window_t report = XCB_WINDOW_NONE;
    ASSERT_TRUE(WaitUntil(
        [&] {
          const std::vector<xcb_window_t> boxes = x_->Windows(kBoxTitle);
          if (boxes.size() == 1) report = boxes.front();
          return boxes.size() == 1;
        },
        kRunTimeout_ms))
        << "no report";
    PressKey(report, "Return");
    ASSERT_TRUE(WaitUntil([&] { return x_->Windows(kBoxTitle).empty(); }, kWindowTimeout_ms));
  }
  // The busy window goes as the run's bracket closes, just after its report.
  EXPECT_TRUE(WaitUntil([&] { return x_->Windows("QuelvaronDevil").empty(); }, kWindowTimeout_ms))
      << "a run left its busy window";

  x_->RequestClose(panel);
  ASSERT_EQ(program_.WaitFor(kExitTimeout_ms), std::optional<int>(0));

  // The search; each byte written and read back through registers 4 and 8, and the bus back
  // to 0 after each test; the switch-off.
  std::vector<int> expected = SearchRegisters();
  for (const int transfers : {100000, 25000 * 4}) {
    for (int i = 0; i < transfers; ++i) expected.insert(expected.end(), {10, 4, 8});
    expected.push_back(10);
  }
  const std::vector<int> switch_off = SwitchOffRegisters();
  expected.insert(expected.end(), switch_off.begin(), switch_off.end());
  EXPECT_EQ(TracedRegisters(), expected);
  // D0 never rose on the socket.
  EXPECT_EQ(ReadFile(work_ / "trace.txt").find(" line D0 1"), std::string::npos);

  // Each run is one line of the results journal, written after it, naming the stuck line.
  const std::string journal = ReadFile(JournalFile());
  ASSERT_EQ(std::count(journal.begin(), journal.end(), '\n'), 2) << journal;
  const std::string first = journal.substr(0, journal.find('\n'));
  const std::string second = journal.substr(first.size() + 1);
  for (const auto& [line, test] : {std::pair{first, "Kabeltest"}, std::pair{second, "BitToggle"}}) {
    EXPECT_NE(line.find("\"source\":\"panel\""), std::string::npos) << line;
    EXPECT_NE(line.find(std::string("\"name\":\"") + test + "\",\"outcome\":\"failed\""),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("\"kind\":\"stuck-at-0\",\"line\":\"D0\",\"socket_pin\":13"),
              std::string::npos)
        << line;
  }
}

}  // namespace
}  // namespace e2e
