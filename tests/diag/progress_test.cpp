// SPDX-License-Identifier: GPL-3.0-or-later
// The progress scaler as arithmetic, and the bar it drives.
#include <gtest/gtest.h>

#include "run_fixture.h"
#include "ui/progress_scaler.h"

namespace {

struct ScaleCase {
  std::uint32_t total;
  std::uint32_t upper;  // the bar's range is 0-upper
  std::uint32_t steps_per_tick;
  std::uint32_t ticks;            // in a run of `total` steps
  std::uint32_t after_last_tick;  // steps of the run after its last tick
};

// Every step of a whole run; the ticks and where the last one fell.
TEST(ProgressScaler, MapsARunOntoAtMostFiftyPositions) {
  const ScaleCase cases[] = {
      {100000, 50, 2000, 50, 0},    // "Kabeltest"
      {25000, 50, 500, 50, 0},      // "BitToggle"
      {524288, 50, 10485, 50, 38},  // a pass of "Adressen"
      {150, 50, 3, 50, 0},          // a pass of "CE 10ms"
      {75, 50, 1, 75, 0},           // ticks beyond the range
      {50, 50, 1, 50, 0},          {30, 30, 1, 30, 0}, {0, 0, 1, 0, 0},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.total);
    ProgressScaler scaler;
    scaler.StepCount = 7;
    scaler.TickPosition = 9;
    EXPECT_EQ(scaler.Prepare(c.total), c.upper);
    EXPECT_EQ(scaler.StepsPerTick, c.steps_per_tick);
    EXPECT_EQ(scaler.StepCount, 0);
    EXPECT_EQ(scaler.TickPosition, 0);
    std::uint32_t ticks = 0, last_tick_step = 0;
    for (std::uint32_t step = 1; step <= c.total; ++step) {
      if (scaler.CountStep()) {
        ++ticks;
        last_tick_step = step;
        EXPECT_EQ(scaler.NextTick(), static_cast<std::int32_t>(ticks));
      }
    }
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_EQ(c.total - last_tick_step, c.after_last_tick);
    EXPECT_EQ(scaler.StepCount, static_cast<std::int32_t>(c.after_last_tick % c.steps_per_tick));
  }
}

using PanelProgress = RunTest;

// The bar moves only at ticks, after the messages are pumped; 75 steps put it at 50 and hold
// it there.
TEST_F(PanelProgress, TheBarFollowsTheTicksAndPumpsBeforeItMoves) {
  RecordingPanel& panel = Open();
  panel.PrepareProgress(100000);
  int lower = -1, upper = -1;
  panel.Progress.GetRange(lower, upper);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 50);
  std::vector<int> seen_at_pumps;
  AtPump(
      3, [] {}, [&] { seen_at_pumps.push_back(panel.Progress.GetPos()); });
  for (int step = 1; step <= 1999; ++step) panel.StepProgress();
  EXPECT_EQ(panel.Progress.GetPos(), 0);
  EXPECT_EQ(pumps(), 0);
  panel.StepProgress();
  EXPECT_EQ(panel.Progress.GetPos(), 1);
  for (int step = 2001; step <= 100000; ++step) panel.StepProgress();
  EXPECT_EQ(panel.Progress.GetPos(), 50);
  // Each pump saw the bar still where the tick before had put it.
  EXPECT_EQ(seen_at_pumps, (std::vector<int>{0, 1, 2}));

  panel.PrepareProgress(75);
  panel.Progress.GetRange(lower, upper);
  EXPECT_EQ(upper, 50);
  panel.Progress.SetPos(0);
  for (int step = 1; step <= 75; ++step) panel.StepProgress();
  EXPECT_EQ(panel.Scaler.TickPosition, 75);
  EXPECT_EQ(panel.Progress.GetPos(), 50);
}

}  // namespace
