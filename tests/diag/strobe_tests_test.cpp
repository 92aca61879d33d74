// SPDX-License-Identifier: GPL-3.0-or-later
// The five strobes, clicked on a real panel: the transfers of a cycle at each correction, the
// cancel after a whole number of ticks, the lines they leave behind, the priority around them,
// and a programmer that has gone.
#include <gtest/gtest.h>

#include "platform/win/priority.h"
#include "run_fixture.h"
#include "settings/settings.h"

namespace {

using Strobes = RunTest;

// The register-4 values of a run, split into cycles that each begin with the transfer that
// lowers CE.
std::vector<std::vector<std::uint8_t>> CeCycles(const std::vector<std::uint8_t>& reg4) {
  std::vector<std::vector<std::uint8_t>> cycles;
  bool ce = true;
  for (const std::uint8_t v : reg4) {
    const bool now = (v & reg::kCE) != 0;
    if (ce && !now) cycles.emplace_back();
    if (!cycles.empty()) cycles.back().push_back(v);
    ce = now;
  }
  return cycles;
}

TEST_F(Strobes, ATimedStrobeMakesItsCyclesOfPulsesAndEndsWithCeLow) {
  struct TimedCase {
    int button;
    std::int32_t korr;
    std::size_t cycles;     // one tick's worth, then cancelled
    std::size_t transfers;  // of one cycle: CE low, the pulses, CE high
  };
  const TimedCase cases[] = {
      {panel_id::kCe100us, 70, 300, 4},         {panel_id::kCe100us, 85, 300, 4},
      {panel_id::kCe100us, 100, 300, 4},        {panel_id::kCe1ms, 70, 30, 1 + 28 + 1},
      {panel_id::kCe1ms, 85, 30, 1 + 22 + 1},   {panel_id::kCe10ms, 85, 3, 1 + 234 + 1},
      {panel_id::kCe10ms, 100, 3, 1 + 200 + 1},
  };
  RecordingPanel& panel = Open();
  // "CE" ticked and on the line before the strobe, as its box leaves it.
  qobject_cast<QAbstractButton*>(panel.CeBox.widget())->setChecked(true);
  for (const TimedCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.button << " at " << c.korr);
    Settings.TimeBaseKorr = c.korr;
    ShadowRegs[reg::kStrobeDac] |= reg::kCE;
    RecordingPortInPlace recorded;
    CancelAtPump(1);
    Click(c.button);
    const std::vector<std::uint8_t> reg4 = ValuesOf(RegWrites(recorded.port.ops()), 4);
    const auto cycles = CeCycles(reg4);
    ASSERT_EQ(cycles.size(), c.cycles + 1);  // the closing transfer lowers CE once more
    for (std::size_t i = 0; i < c.cycles; ++i) {
      const std::vector<std::uint8_t>& cycle = cycles[i];
      ASSERT_EQ(cycle.size(), c.transfers) << "cycle " << i;
      // CE low and the timing line low, then pulses high-low, then CE high.
      EXPECT_EQ(cycle.front(), 0x00);
      for (std::size_t t = 1; t + 1 < cycle.size(); ++t)
        EXPECT_EQ(cycle[t], t % 2 == 1 ? reg::kTimingLine : 0x00) << "cycle " << i << " " << t;
      EXPECT_EQ(cycle.back(), reg::kCE);
    }
    EXPECT_EQ(cycles.back(), std::vector<std::uint8_t>{0x00});
    EXPECT_EQ(ShadowRegs[reg::kStrobeDac], 0x00);
    EXPECT_EQ(panel.CeBox.GetCheck(), win::BST_CHECKED);
    EXPECT_EQ(panel.Progress.GetPos(), 0);
  }
}

TEST_F(Strobes, AFastStrobeTogglesItsLineAndLeavesTheOtherAlone) {
  RecordingPanel& panel = Open();
  struct FastCase {
    int button;
    std::uint8_t line;
    std::uint8_t other;  // set in the shadow before, as the other line's box leaves it
  };
  for (const FastCase& c : {FastCase{panel_id::kCeFast, reg::kCE, 0x00},
                            FastCase{panel_id::kOeFast, reg::kOE, reg::kCE}}) {
    SCOPED_TRACE(c.button);
    ShadowRegs[reg::kStrobeDac] = c.other;
    RecordingPortInPlace recorded;
    CancelAtPump(1);
    Click(c.button);
    // Exactly one tick: 1000 cycles, line up and down.
    const std::vector<std::uint8_t> reg4 = ValuesOf(RegWrites(recorded.port.ops()), 4);
    ASSERT_EQ(reg4.size(), 2000u);
    for (std::size_t i = 0; i < reg4.size(); ++i)
      ASSERT_EQ(reg4[i], i % 2 == 0 ? c.line | c.other : c.other) << i;
    EXPECT_EQ(ShadowRegs[reg::kStrobeDac], c.other);
    EXPECT_EQ(panel.Progress.GetPos(), 0);
  }
}

// The progress of a strobe goes round pass after pass; the cancel comes in the second.
TEST_F(Strobes, TheBarStartsAgainAfterEveryPass) {
  RecordingPanel& panel = Open();
  RecordingPortInPlace recorded;
  std::vector<int> bar;
  AtPump(
      53, [&] { panel.AbbrechenButton.Click(); },
      [&] {
        bar.push_back(panel.Progress.GetPos());
        recorded.port.ClearOps();
      });
  Click(panel_id::kCe1ms);
  ASSERT_EQ(bar.size(), 53u);
  EXPECT_EQ(bar[49], 49);
  EXPECT_EQ(bar[50], 0);
  EXPECT_EQ(bar[52], 2);
  EXPECT_EQ(panel.Progress.GetPos(), 0);
}

TEST_F(Strobes, RaiseThePriorityForTheirRunAndLeaveItNormal) {
  RecordingPanel& panel = Open();
  for (const int button : {panel_id::kCeFast, panel_id::kOeFast, panel_id::kCe100us,
                           panel_id::kCe1ms, panel_id::kCe10ms}) {
    SCOPED_TRACE(button);
    startup_.host().ClearCalls();
    std::uint32_t class_in_run = 0;
    AtPump(1, [&] {
      class_in_run = startup_.host().priority_class();
      panel.AbbrechenButton.Click();
    });
    Click(button);
    // Raised for the run (process class and thread), normal again after it.
    EXPECT_NE(class_in_run, static_cast<std::uint32_t>(win::NORMAL_PRIORITY_CLASS));
    EXPECT_EQ(startup_.host().calls().size(), 4u);
    EXPECT_EQ(startup_.host().priority_class(),
              static_cast<std::uint32_t>(win::NORMAL_PRIORITY_CLASS));
    EXPECT_EQ(startup_.host().thread_priority(), win::THREAD_PRIORITY_NORMAL);
  }
  // The bus tests run at whatever priority there is.
  startup_.host().ClearCalls();
  CancelAtPump(1);
  Click(panel_id::kKabeltest);
  EXPECT_TRUE(startup_.host().calls().empty());
}

TEST_F(Strobes, WithTheProgrammerGoneTheyEndInTheirFirstCycle) {
  RecordingPanel& panel = Open();
  Settings.TimeOut = 1000;
  struct GoneCase {
    int button;
    int messages;
    std::uint8_t shadow_after;
  };
  // "CE Fast": its rising transfer fails, CE stays set. A timed strobe: the CE transfer and the
  // first pulse fail, the timing line stays set.
  for (const GoneCase& c : {GoneCase{panel_id::kCeFast, 1, reg::kCE},
                            GoneCase{panel_id::kCe1ms, 2, reg::kTimingLine}}) {
    SCOPED_TRACE(c.button);
    ShadowRegs[reg::kStrobeDac] = 0;
    boxes_.Clear();
    RecordingPortInPlace gone;
    PicScript script;
    script.gone_from = 1;
    gone.port.AnswerAsPic(script);
    panel.Progress.SetPos(0);
    Click(c.button);
    EXPECT_EQ(Texts(), std::vector<std::string>(c.messages, kTimeoutMessage));
    EXPECT_EQ(static_cast<int>(RegWrites(gone.port.ops()).size()), c.messages);
    EXPECT_EQ(ShadowRegs[reg::kStrobeDac], c.shadow_after);
    EXPECT_EQ(panel.CancelRequested, 0);
    EXPECT_FALSE(panel.AbbrechenButton.IsWindowEnabled());
  }
}

// On the simulator's clock, one transfer 85 us: "CE 1ms" at the default correction holds CE
// low for 23 transfers, CE high for one transfer and the step between cycles.
TEST_F(Strobes, TheTraceShowsTheWidthOfACe1msPulse) {
  Open();
  Settings.TimeBaseKorr = 85;
  // CE high before, so that the first cycle's fall shows on the line too.
  ShadowRegs[reg::kStrobeDac] = reg::kCE;
  WriteReg(reg::kStrobeDac, ShadowRegs[reg::kStrobeDac]);
  box().ClearTrace();
  CancelAtPump(1);
  Click(panel_id::kCe1ms);
  std::vector<std::uint64_t> falls, rises;
  for (const sim::TraceEvent& e : box().Trace()) {
    if (e.kind != sim::TraceKind::kLine || e.name != "CE") continue;
    (e.value == 0 ? falls : rises).push_back(e.time_ns);
  }
  ASSERT_EQ(falls.size(), 31u);  // 30 cycles and the closing transfer
  ASSERT_EQ(rises.size(), 30u);
  for (std::size_t i = 0; i < rises.size(); ++i) {
    const std::uint64_t low_ns = rises[i] - falls[i];
    EXPECT_EQ(low_ns, 23u * 85000u) << "cycle " << i;
  }
  const std::uint64_t measured_ns = rises[0] - falls[0];
  RecordProperty("ce_low_us", static_cast<int>(measured_ns / 1000));
  std::printf("CE 1ms at TimeBaseKorr 85: CE low for %.3f ms\n", measured_ns / 1e6);
}

}  // namespace

namespace {

// The busy window of a run: shown by the bracket and removed after it, or, with a supply
// routed, the one already up, which stays.
TEST_F(Strobes, RunWithTheBusyWindowThatARoutedSupplyKeepsUp) {
  RecordingPanel& panel = Open();
  for (const bool routed : {false, true}) {
    SCOPED_TRACE(routed ? "routed" : "idle");
    if (routed) Click(panel_id::kVccPin30);
    ASSERT_EQ(BusyWindowExists(), routed);
    bool busy_in_run = false;
    AtPump(1, [&] {
      busy_in_run = BusyWindowExists();
      panel.AbbrechenButton.Click();
    });
    Click(panel_id::kCeFast);
    EXPECT_TRUE(busy_in_run);
    EXPECT_EQ(BusyWindowExists(), routed);
    EXPECT_EQ(startup_.host().priority_class(),
              static_cast<std::uint32_t>(win::NORMAL_PRIORITY_CLASS));
  }
}

}  // namespace
