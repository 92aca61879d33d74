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

TEST(BoxHistory, MeasuresTheLastCeLowPulseThatEnded) {
  BoxHistory h;
  EXPECT_FALSE(h.LastCeLowNs());
  h.Transfer(1'000, reg::kStrobeDac, kCE, kCE);
  h.Transfer(2'000, reg::kStrobeDac, 0, 0);  // CE falls
  EXPECT_FALSE(h.LastCeLowNs());
  h.Transfer(2'500, reg::kStrobeDac, kTiming, kTiming);  // the timing line moves, CE stays low
  h.Transfer(102'340, reg::kStrobeDac, kCE, kCE);        // CE rises
  EXPECT_EQ(h.LastCeLowNs(), 100'340u);
  // Transfers elsewhere and DAC clocking move no strobe line.
  h.Transfer(200'000, reg::kData, 0x55, kCE);
  h.Transfer(300'000, reg::kStrobeDac, kCE | reg::kDacClock, kCE | reg::kDacClock);
  EXPECT_EQ(h.ChartFrom(0).edges.size(), 4u);
  // A low CE that has not ended yet leaves the last measured pulse shown.
  h.Transfer(400'000, reg::kStrobeDac, 0, 0);
  EXPECT_EQ(h.LastCeLowNs(), 100'340u);
}

TEST(BoxHistory, ChartStartsWithTheLevelsInForceAtItsStart) {
  BoxHistory h;
  h.Transfer(1'000, reg::kStrobeDac, kCE, kCE);
  h.Transfer(5'000, reg::kStrobeDac, kCE | kOE, kCE | kOE);
  h.Transfer(9'000, reg::kStrobeDac, kOE, kOE);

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

TEST(BoxHistory, KeepsTheNewestTransfersAndForgetsTheOldestEdges) {
  BoxHistory h;
  for (std::uint64_t i = 0; i < BoxHistory::kEdgesKept + 10; ++i)
    h.Transfer(i * 100, reg::kStrobeDac, i % 2 ? kCE : 0, i % 2 ? kCE : 0);
  const auto last = h.LastTransfers(3);
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(last[0].time_ns, (BoxHistory::kEdgesKept + 9) * 100);
  EXPECT_EQ(last[2].time_ns, (BoxHistory::kEdgesKept + 7) * 100);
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
    ResetLinkState();
    Settings = kDefaultSettings;
    SetLinkPorts(Settings.PortAdress);
    EXPECT_EQ(SearchProgrammer(), kLinkOk);
  }
  ~ModelOnBox() override { ResetLinkState(); }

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
