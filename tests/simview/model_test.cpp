// SPDX-License-Identifier: GPL-3.0-or-later
// The window's memory of the box and the model built from it, without a window: the strip
// chart's edges and the last CE low pulse, the pins with the supplies routed to them, and where
// the window goes beside the panel.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "box/register_map.h"
#include "link/link.h"
#include "platform/port/port_io.h"
#include "scoped_link_state.h"
#include "settings/settings.h"
#include "sim/simulated_programmer.h"
#include "simview/box_history.h"
#include "simview/sim_view_model.h"
#include "simview/simulator_window.h"
#include "simview/socket_picture.h"

namespace {

using simview::BoxHistory;

constexpr std::uint8_t kCE = reg::kCE;
constexpr std::uint8_t kOE = reg::kOE;
constexpr std::uint8_t kTiming = reg::kTimingLine;

TEST(BoxHistory, MeasuresTheLastCeAndOeLowPulsesThatEnded) {
  BoxHistory h;
  EXPECT_FALSE(h.LastLowNs(kCE));
  h.Strobes(1'000, kCE | kOE);
  h.Strobes(2'000, kOE);  // CE falls
  EXPECT_FALSE(h.LastLowNs(kCE));
  h.Strobes(2'500, kOE | kTiming);  // the timing line moves
  h.Strobes(102'340, kCE | kOE);    // CE rises
  EXPECT_EQ(h.LastLowNs(kCE), 100'340u);
  EXPECT_FALSE(h.LastLowNs(kOE));
  // OE has a width of its own.
  h.Strobes(150'000, kCE);
  h.Strobes(235'000, kCE | kOE);
  EXPECT_EQ(h.LastLowNs(kOE), 85'000u);
  EXPECT_EQ(h.LastLowNs(kCE), 100'340u);
  // Transfers elsewhere and DAC clocking move no strobe line.
  h.Strobes(300'000, kCE | kOE);
  h.Strobes(400'000, kCE | kOE | reg::kDacClock);
  EXPECT_EQ(h.ChartFrom(0).edges.size(), 6u);
  // A low CE that has not ended yet leaves the last measured pulse shown.
  h.Strobes(500'000, kOE);
  EXPECT_EQ(h.LastLowNs(kCE), 100'340u);
}

// A test's widths are its own: a line that fell before it (at the end of the last test, or
// at rest) and rises in it gives no width, and neither does one left low at its end that the
// user raises afterwards. Its widths stay shown after it, until the next test starts.
TEST(BoxHistory, PulseWidthsBelongToTheCurrentTest) {
  BoxHistory h;
  h.StartTest();  // "CE Fast"
  for (std::uint64_t t = 1; t <= 4; ++t) {
    h.Strobes(t * 170'000, kCE);
    h.Strobes(t * 170'000 + 85'000, 0);
  }
  h.EndTest();  // cancelled, CE left low
  EXPECT_EQ(h.LastLowNs(kCE), 85'000u);

  h.StartTest();  // "OE Fast": CE stays low throughout, fifteen seconds of it
  EXPECT_FALSE(h.LastLowNs(kCE));
  for (std::uint64_t t = 15'000'000'000; t < 15'001'000'000; t += 170'000) {
    h.Strobes(t, kOE);
    h.Strobes(t + 85'000, 0);
  }
  EXPECT_EQ(h.LastLowNs(kOE), 85'000u);
  h.EndTest();

  h.StartTest();  // "CE 1ms": CE rises first, after its long low of the last test
  h.Strobes(16'000'000'000, kCE);
  EXPECT_FALSE(h.LastLowNs(kCE));
  EXPECT_FALSE(h.LastLowNs(kOE));
  h.Strobes(16'000'085'000, 0);
  h.Strobes(16'002'045'000, kCE);
  EXPECT_EQ(h.LastLowNs(kCE), 1'960'000u);
  h.Strobes(16'002'130'000, 0);
  h.EndTest();
  // The user raises CE by hand: the low since the test's end is no pulse.
  h.Strobes(20'000'000'000, kCE);
  EXPECT_EQ(h.LastLowNs(kCE), 1'960'000u);
}

TEST(PulseWidthText, InTheUnitThatFits) {
  const std::pair<std::optional<std::uint64_t>, const char*> cases[] = {
      {std::nullopt, "-"},     {85'000, "85.0 \u00b5s"},    {999'940, "999.9 \u00b5s"},
      {999'960, "1.00 ms"},  // rounded first: never "1000.0 us"
      {1'960'000, "1.96 ms"},  {19'640'000, "19.64 ms"},    {999'994'000, "999.99 ms"},
      {999'996'000, "1.00 s"}, {15'015'505'000, "15.02 s"},
  };
  for (const auto& [ns, text] : cases) EXPECT_EQ(simview::PulseWidthText(ns), text) << text;
}

// Where virtual time and the wall clock part: the box stands still in real time while the
// program waits for the user, and the chart runs on with the wall clock.
TEST(BoxHistory, TheChartClockRunsOnWithTheWallClockWhileTheBoxStandsStill) {
  BoxHistory h;
  h.Strobes(1'000'000, kCE);
  h.Strobes(1'085'000, 0);
  EXPECT_EQ(h.ChartTime(2'000'000), 2'000'000u);
  // Five seconds of wall clock later, the box's clock still at 2 ms.
  h.CatchUpWithWallClock(2'000'000, 5'000'000'000);
  EXPECT_EQ(h.ChartTime(2'000'000), 5'000'000'000u);
  const BoxHistory::Chart at_rest = h.ChartFrom(5'000'000'000 - simview::kChartSpanNs);
  EXPECT_TRUE(at_rest.edges.empty());
  EXPECT_EQ(at_rest.lines_at_start, 0);
  // The box works again and keeps pace, a little ahead of the wall clock: the chart's clock
  // stays where it is, and the next edge goes on it where it happened.
  h.CatchUpWithWallClock(2'085'000, 5'000'050'000);
  EXPECT_EQ(h.ChartTime(2'085'000), 5'000'085'000u);
  h.Strobes(2'085'000, kCE);
  const BoxHistory::Chart chart = h.ChartFrom(5'000'000'000 - simview::kChartSpanNs);
  ASSERT_EQ(chart.edges.size(), 1u);
  EXPECT_EQ(chart.edges[0].time_ns, 5'000'085'000u);
  // A pulse the user made by hand across the wait is as long as the wait.
  EXPECT_EQ(h.LastLowNs(kCE), 5'000'085'000u - 1'085'000u);
}

TEST(BoxHistory, ChartStartsWithTheLevelsInForceAtItsStart) {
  BoxHistory h;
  h.Strobes(1'000, kCE);
  h.Strobes(5'000, kCE | kOE);
  h.Strobes(9'000, kOE);

  const BoxHistory::Chart all = h.ChartFrom(0);
  EXPECT_EQ(all.lines_at_start, 0);
  ASSERT_EQ(all.edges.size(), 3u);

  const BoxHistory::Chart late = h.ChartFrom(6'000);
  EXPECT_EQ(late.start_ns, 6'000u);
  EXPECT_EQ(late.lines_at_start, kCE | kOE);
  ASSERT_EQ(late.edges.size(), 1u);
  EXPECT_EQ(late.edges[0].time_ns, 9'000u);
  EXPECT_EQ(late.edges[0].lines, kOE);
}

TEST(BoxHistory, ForgetsTheOldestEdges) {
  BoxHistory h;
  for (std::uint64_t i = 0; i < BoxHistory::kEdgesKept + 10; ++i)
    h.Strobes(i * 100, i % 2 ? kCE : 0);
  // What is older than the edges kept is no longer known: the chart starts at the oldest one.
  const BoxHistory::Chart chart = h.ChartFrom(0);
  EXPECT_EQ(chart.edges.size(), BoxHistory::kEdgesKept - 1);
  EXPECT_EQ(chart.start_ns, 10 * 100u);
  EXPECT_EQ(chart.lines_at_start, 0);
}

// The box found by the link, as the program has it after its start-up search.
class ModelOnBox : public ::testing::Test {
 protected:
  ModelOnBox() : port_(box_) {
    SetLinkPorts(Settings.PortAdress);
    EXPECT_EQ(SearchProgrammer(), kLinkOk);
  }

  ScopedLinkState link_state_;
  sim::SimulatedProgrammer box_;
  win::ScopedPort port_;
  BoxHistory history_;
};

TEST_F(ModelOnBox, PinsShowTheirLinesAndTheSuppliesRoutedToThem) {
  VccCode = 100;  // 5.00 V
  VppCode = 125;  // 12.5 V
  LoadSupplyDac();
  ShadowRegs[reg::kVppRelays] = reg::kVccPin32 | reg::kVppPin1 | reg::kVppPin26;
  WriteReg(reg::kVppRelays, ShadowRegs[reg::kVppRelays]);
  WriteReg(reg::kLowAddress, 0x01);  // A0, pin 12

  const simview::SimViewModel m = simview::BuildSimViewModel(box_, history_);
  EXPECT_DOUBLE_EQ(m.vcc_volts, 5.0);
  EXPECT_DOUBLE_EQ(m.vpp_volts, 12.5);
  EXPECT_EQ(m.Pin(32).vcc_volts, 5.0);
  EXPECT_FALSE(m.Pin(32).vpp_volts);
  EXPECT_EQ(m.Pin(1).vpp_volts, 12.5);  // on A19, which is low
  EXPECT_FALSE(m.Pin(1).level);
  EXPECT_EQ(m.Pin(26).vpp_volts, 12.5);
  EXPECT_FALSE(m.Pin(26).vcc_volts);
  EXPECT_TRUE(m.Pin(12).level);
  EXPECT_EQ(m.LitPins(), (std::vector<int>{1, 12, 26, 32}));
  EXPECT_FALSE(m.Pin(16).signal_line);

  std::vector<int> relays_on;
  for (const simview::RelayView& r : m.relays)
    if (r.on) relays_on.push_back((r.supply == sim::Supply::kVcc ? 100 : 0) + r.pin);
  EXPECT_EQ(relays_on, (std::vector<int>{132, 1, 26}));
  EXPECT_TRUE(m.lower_8255_live);
  EXPECT_TRUE(m.upper_8255_live);
}

TEST_F(ModelOnBox, ASupplyAtZeroVoltsOnItsPinLightsNoLamp) {
  ShadowRegs[reg::kVppRelays] = reg::kVccPin32;
  WriteReg(reg::kVppRelays, ShadowRegs[reg::kVppRelays]);
  const simview::SimViewModel m = simview::BuildSimViewModel(box_, history_);
  EXPECT_EQ(m.Pin(32).vcc_volts, 0.0);
  EXPECT_TRUE(m.LitPins().empty());
}

// The chart's span reaches back 20 ms however young the box is: before it was switched on its
// lines were undriven, low. (It once started where the box did, 10 ms back after the search.)
TEST_F(ModelOnBox, TheChartSpansItsWholeWidthFromTheStart) {
  ASSERT_LT(box_.NowNs(), simview::kChartSpanNs);
  simview::SimViewModel m = simview::BuildSimViewModel(box_, history_);
  EXPECT_EQ(m.chart_now_ns, box_.NowNs());
  const std::vector<simview::ChartStep> low{{simview::kChartSpanNs, false}};
  EXPECT_EQ(m.Trace(kCE), low);
  EXPECT_EQ(m.Trace(kOE), low);
  EXPECT_EQ(m.Trace(kTiming), low);

  // CE up for a transfer 2 ms before the present.
  const std::uint64_t at = box_.NowNs();
  history_.Strobes(at, kCE);
  history_.Strobes(at + 85'000, 0);
  box_.AdvanceNs(2'085'000);
  m = simview::BuildSimViewModel(box_, history_);
  EXPECT_EQ(m.Trace(kCE), (std::vector<simview::ChartStep>{{simview::kChartSpanNs, false},
                                                           {m.chart_now_ns - at, true},
                                                           {m.chart_now_ns - at - 85'000, false}}));
  EXPECT_EQ(m.Trace(kOE), low);
  EXPECT_EQ(m.last_ce_low_ns, std::nullopt);  // it rose from the low it had since power-up

  // Long after, the chart is flat again, at the level the lines have now.
  box_.AdvanceNs(1'000'000'000);
  m = simview::BuildSimViewModel(box_, history_);
  EXPECT_EQ(m.Trace(kCE), low);
}

TEST(PlaceBeside, RightOfThePanelWhereThereIsRoomElseLeftElseAtTheEdge) {
  const QRect room(0, 0, 1600, 900);
  const QSize view(700, 600);
  struct Case {
    const char* what;
    QRect panel;
    std::optional<QPoint> saved;
    QPoint expected;
  };
  const Case cases[] = {
      {"room on the right", QRect(10, 10, 480, 280), std::nullopt, QPoint(498, 10)},
      {"room on the left only", QRect(850, 50, 480, 280), std::nullopt, QPoint(142, 50)},
      {"small screen: right of the panel, the socket on the screen", QRect(500, 50, 480, 280),
       std::nullopt, QPoint(988, 50)},
      {"no room for the socket either", QRect(10, 50, 1300, 280), std::nullopt, QPoint(900, 50)},
      {"low panel: kept on the screen", QRect(10, 700, 480, 280), std::nullopt, QPoint(498, 300)},
      {"the place from last time", QRect(10, 10, 480, 280), QPoint(300, 200), QPoint(300, 200)},
      {"a place off the screen", QRect(10, 10, 480, 280), QPoint(5000, -40), QPoint(1160, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(simview::PlaceBeside(c.panel, view, room, c.saved), c.expected);
  }
}

}  // namespace

namespace {

TEST(SocketPictureChanges, OnlyWhatMovedIsPaintedAgain) {
  simview::SimViewModel before;
  for (int i = 0; i < 32; ++i) before.pins[static_cast<std::size_t>(i)].pin = i + 1;
  EXPECT_TRUE(simview::SocketPicture::Changes(before, before).isEmpty());

  simview::SimViewModel lit = before;
  lit.pins[11].lit = true;  // pin 12, left column
  const QRegion pin12 = simview::SocketPicture::Changes(before, lit);
  EXPECT_TRUE(pin12.contains(simview::SocketPicture::LampCentre(12)));
  EXPECT_FALSE(pin12.contains(simview::SocketPicture::LampCentre(11)));
  EXPECT_FALSE(pin12.contains(simview::SocketPicture::LampCentre(21)));  // same row, right

  simview::SimViewModel one_more = before;
  one_more.transfer_count = 1;
  one_more.now_ns = 85'000;
  const QRegion list = simview::SocketPicture::Changes(before, one_more);
  EXPECT_FALSE(list.isEmpty());
  // A clock that moves on with no strobe line changing leaves the chart as it was.
  EXPECT_FALSE(list.intersects(QRect(0, 500, 10, 10)));

  simview::SimViewModel edge = one_more;
  edge.chart.edges.push_back({80'000, reg::kCE});
  EXPECT_TRUE(simview::SocketPicture::Changes(one_more, edge).intersects(QRect(0, 500, 10, 10)));
}

}  // namespace
