// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and close of the built quandelscope-sim, run as a user runs it: on an X server of
// the test's own (Xvfb, no window manager), in a fresh directory with a simulator set-up of its
// own. It starts, shows the start-up warning, which is answered with the keyboard, reaches the
// idle panel, is moved, closes on the close request a window manager would send, and leaves its
// settings file and the simulator's trace behind. A sibling program's busy window ends the start;
// a second copy beside an idle panel does not, one started at the same moment as the first does.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

TEST_F(ProgramEndToEnd, StartsWarnsRunsIdleAndClosesSafely) {
  StartProgram();

  // The warning comes before the panel is shown.
  const xcb_window_t warning = x_->AwaitWindow(kBoxTitle);
  ASSERT_NE(warning, XCB_WINDOW_NONE) << "no start-up warning";
  EXPECT_TRUE(x_->Windows(kPanelTitle).empty());
  PressKey(warning, "Return");

  const xcb_window_t panel = x_->AwaitWindow(kPanelTitle);
  ASSERT_NE(panel, XCB_WINDOW_NONE) << "no idle panel";
  EXPECT_TRUE(WaitUntil([&] { return x_->Windows(kBoxTitle).empty(); }, kWindowTimeout_ms));
  // Where a first start puts it, with the size of its template.
  const XClient::Geometry placed = x_->GeometryOf(panel);
  EXPECT_EQ(placed.x, 10);
  EXPECT_EQ(placed.y, 10);
  EXPECT_EQ(placed.width, 534);
  EXPECT_EQ(placed.height, 301);
  EXPECT_FALSE(fs::exists(work_ / "QUELVARO.INI")) << "the programmer was found: nothing saved";
  // Its request for a raised priority changed nothing on this machine.
  EXPECT_EQ(::sched_getscheduler(program_.pid()), SCHED_OTHER);
  errno = 0;
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(program_.pid())), 0);

  x_->Move(panel, 100, 200);
  x_->RequestClose(panel);
  EXPECT_EQ(program_.WaitFor(kExitTimeout_ms), std::optional<int>(0))
      << "the program did not end well on the close request";

  // The settings file, as the family's programs read it.
  const std::string ini = ReadFile(work_ / "QUELVARO.INI");
  EXPECT_NE(ini.find("[Hardware]\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[Quandelscope INI-Section]\r\n"), std::string::npos) << ini;
  EXPECT_EQ(SavedText("Hardware", "PortAdress"), "378");
  EXPECT_EQ(Saved("Hardware", "SearchHardware"), 2);
  EXPECT_EQ(Saved("Hardware", "TimeOut"), 1000000);
  EXPECT_EQ(Saved("Hardware", "TimeBaseKorr"), 85);
  EXPECT_EQ(Saved("Hardware", "MessageBeap"), 1);
  EXPECT_EQ(Saved("Hardware", "DebugNT"), -1);
  EXPECT_EQ(Saved("Quandelscope INI-Section", "X-Koord"), 100);
  EXPECT_EQ(Saved("Quandelscope INI-Section", "Y-Koord"), 200);

  // The search at start-up, nothing while idle, the switch-off at close.
  std::vector<int> expected = SearchRegisters();
  const std::vector<int> switch_off = SwitchOffRegisters();
  expected.insert(expected.end(), switch_off.begin(), switch_off.end());
  EXPECT_EQ(TracedRegisters(), expected);
}

TEST_F(ProgramEndToEnd, ASiblingsBusyWindowEndsTheStartWithCode1) {
  // A program of the family, running under a compatibility layer on the same display, is
  // using the programmer.
  x_->ShowWindow("QuelvaronDevil");
  StartProgram();
  const xcb_window_t message = x_->AwaitWindow(kBoxTitle);
  ASSERT_NE(message, XCB_WINDOW_NONE) << "no busy message";
  PressKey(message, "Return");
  EXPECT_EQ(program_.WaitFor(kExitTimeout_ms), std::optional<int>(1));
  EXPECT_TRUE(x_->Windows(kPanelTitle).empty());
  EXPECT_FALSE(fs::exists(work_ / "QUELVARO.INI"));
  // Not a single transfer: no search and no switch-off.
  EXPECT_EQ(TracedRegisters(), std::vector<int>{});
}

TEST_F(ProgramEndToEnd, ASecondStartBesideAnIdlePanelIsNotStopped) {
  StartProgram();
  PressKey(x_->AwaitWindow(kBoxTitle), "Return");
  ASSERT_NE(x_->AwaitWindow(kPanelTitle), XCB_WINDOW_NONE);

  // The first panel carries its version in the caption: the second start goes ahead.
  ChildProcess second;
  StartProgram(second, base_ / "second");
  const xcb_window_t warning = x_->AwaitWindow(kBoxTitle);
  ASSERT_NE(warning, XCB_WINDOW_NONE) << "the second start was stopped";
  PressKey(warning, "Return");
  ASSERT_TRUE(WaitUntil([&] { return x_->Windows(kPanelTitle).size() == 2; }, kWindowTimeout_ms));

  for (const xcb_window_t panel : x_->Windows(kPanelTitle)) x_->RequestClose(panel);
  EXPECT_EQ(program_.WaitFor(kExitTimeout_ms), std::optional<int>(0));
  EXPECT_EQ(second.WaitFor(kExitTimeout_ms), std::optional<int>(0));
}

// Two copies started at the same moment, in one directory: exactly one comes up; the other says
// why in one line and ends with the status of a start that did not happen. The two simulators
// share the directory's trace file, of which one alone writes: its time stamps never run
// backwards. QS_WAYOUT_REPEAT sets how often (the sweep script makes it 20 times).
TEST_F(ProgramEndToEnd, OfTwoCopiesStartedTogetherExactlyOneComesUp) {
  const char* repeat = std::getenv("QS_WAYOUT_REPEAT");
  const int runs = repeat != nullptr && std::atoi(repeat) > 0 ? std::atoi(repeat) : 2;
  for (int run = 1; run <= runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const fs::path directory = base_ / ("together-" + std::to_string(run));
    fs::create_directories(directory);
    std::ofstream(directory / "quandelscope-sim.ini")
        << "[Simulator]\nRealtime=0\nTrace=trace.txt\n";
    ChildProcess copies[2];
    for (int i = 0; i < 2; ++i) {
      ChildProcess::Options options;
      options.arguments = {QUANDELSCOPE_SIM};
      options.environment = ProgramEnvironment();
      options.directory = directory.string();
      options.silence_stdout = true;
      options.stderr_file = (directory / ("stderr-" + std::to_string(i) + ".txt")).string();
      options.no_priority_raise = true;
      copies[i] = ChildProcess(options);
    }
    // The one that does not come up ends by itself.
    int refused = -1;
    ASSERT_TRUE(WaitUntil(
        [&] {
          for (int i = 0; i < 2 && refused < 0; ++i)
            if (const std::optional<int> status = copies[i].WaitFor(0)) {
              EXPECT_EQ(*status, 1) << "copy " << i;
              refused = i;
            }
          return refused >= 0;
        },
        kWindowTimeout_ms))
        << "both copies went on";
    const int kept = 1 - refused;
    const std::string refused_stderr =
        ReadFile(directory / ("stderr-" + std::to_string(refused) + ".txt"));
    EXPECT_NE(refused_stderr.find("quandelscope-sim: Quandelscope is already running\n"),
              std::string::npos)
        << refused_stderr;

    const xcb_window_t warning = x_->AwaitWindow(kBoxTitle);
    ASSERT_NE(warning, XCB_WINDOW_NONE) << "no start-up warning";
    PressKey(warning, "Return");
    const xcb_window_t panel = x_->AwaitWindow(kPanelTitle);
    ASSERT_NE(panel, XCB_WINDOW_NONE) << "no panel, or more than one";
    EXPECT_EQ(x_->Windows(kPanelTitle).size(), 1u);
    x_->RequestClose(panel);
    EXPECT_EQ(copies[kept].WaitFor(kExitTimeout_ms), std::optional<int>(0));

    // One writer: time stamps that never run backwards.
    std::istringstream trace(ReadFile(directory / "trace.txt"));
    std::uint64_t last = 0;
    std::size_t lines = 0;
    for (std::string line; std::getline(trace, line); ++lines) {
      const std::uint64_t time = std::strtoull(line.c_str(), nullptr, 10);
      EXPECT_GE(time, last) << "line " << lines + 1 << ": " << line;
      last = time;
    }
  }
}

}  // namespace
}  // namespace e2e
