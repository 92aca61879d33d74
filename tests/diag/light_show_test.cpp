// SPDX-License-Identifier: GPL-3.0-or-later
// "Light-Show" clicked on a real panel: its transfers from idle, what it leaves behind with a
// supply routed, and the panel during the show: locked, never cancellable, repainted, deaf to
// clicks.
#include <gtest/gtest.h>

#include "box/panel_controls.h"
#include "box/socket_pins.h"
#include "run_fixture.h"

namespace {

// DelayMs(500) at the default correction: 5882 transfers with the timing line high, one low.
constexpr std::size_t kStepDelay = 5882 + 1;

using LightShow = RunTest;

TEST_F(LightShow, WalksTheSocketInItsOrderFromIdle) {
  Open();
  RecordingPortInPlace recorded;
  Click(panel_id::kLightShow);
  const std::vector<RegWrite> writes = RegWrites(recorded.port.ops());

  // The socket's lines in pin order, pin 16 (GND) left out, then the pin-32 relay.
  std::vector<RegWrite> expected_lines;
  for (const SocketPin& pin : kSocketPins) {
    if (pin.reg < 0) continue;
    expected_lines.push_back({static_cast<std::uint8_t>(pin.reg), pin.mask});
    expected_lines.push_back({static_cast<std::uint8_t>(pin.reg), 0x00});
  }
  expected_lines.push_back({8, 0x80});
  expected_lines.push_back({8, 0x00});
  ASSERT_EQ(expected_lines.size(), 62u);
  EXPECT_EQ(expected_lines[0], (RegWrite{0, 0x08}));  // A19 on pin 1
  EXPECT_EQ(expected_lines[2], (RegWrite{0, 0x01}));  // A16 on pin 2
  EXPECT_EQ(expected_lines[4], (RegWrite{2, 0x80}));  // A15 on pin 3

  // DAC load, then per step: line on, the wait, line off; DAC load. CE and OE steps are on
  // register 4 themselves, and the wait keeps them.
  ASSERT_EQ(writes.size(), kDacLoadTransfers + 31 * (2 + kStepDelay) + kDacLoadTransfers);
  std::size_t at = kDacLoadTransfers;
  for (std::size_t step = 0; step < 31; ++step) {
    SCOPED_TRACE(step);
    const RegWrite on = expected_lines[2 * step];
    EXPECT_EQ(writes[at], on);
    const std::uint8_t kept = on.reg == 4 ? on.value : 0x00;
    for (std::size_t t = 1; t < kStepDelay; ++t)
      ASSERT_EQ(writes[at + t], (RegWrite{4, static_cast<std::uint8_t>(kept | reg::kTimingLine)}));
    EXPECT_EQ(writes[at + kStepDelay], (RegWrite{4, kept}));
    EXPECT_EQ(writes[at + kStepDelay + 1], expected_lines[2 * step + 1]);
    at += kStepDelay + 2;
  }
  for (std::size_t i = 0; i < kDacLoadTransfers; ++i) {
    EXPECT_EQ(writes[i].reg, 4);
    EXPECT_EQ(writes[at + i].reg, 4);
  }
  EXPECT_EQ(VccCode, 0);
  EXPECT_TRUE(Texts().empty());
}

// On the simulator: the level for the show and after it, and what a routed supply keeps.
TEST_F(LightShow, LeavesEveryLineOffAndTheOtherRelaysAsTheyWere) {
  RecordingPanel& panel = Open();
  box().SetMemoryTrace(false);
  // VCC at 8.50 V routed to pin 30, "A0" ticked.
  Click(panel_id::kVcc8V50);
  Click(panel_id::kVccPin30);
  Click(panel_id::kSocketA0);
  ASSERT_EQ(panel.VccRouteCount, 1);
  ASSERT_TRUE(box().RelayOn(sim::Supply::kVcc, 30));
  ASSERT_TRUE(box().LineLevel("A0"));
  double vcc_during_show = -1;
  AtPump(1, [&] { vcc_during_show = box().VccVolts(); });
  Click(panel_id::kLightShow);
  EXPECT_EQ(vcc_during_show, 5.0);
  EXPECT_EQ(box().VccVolts(), 0.0);
  EXPECT_EQ(box().SocketLevels(), 0u);
  EXPECT_TRUE(box().RelayOn(sim::Supply::kVcc, 30));
  EXPECT_EQ(panel.A0Box.GetCheck(), win::BST_CHECKED);
  EXPECT_EQ(panel.VccRouteCount, 1);

  // Pin 32's relay is the show's last line: off afterwards, though still counted.
  Click(panel_id::kVccPin32);
  ASSERT_TRUE(box().RelayOn(sim::Supply::kVcc, 32));
  ASSERT_EQ(panel.VccRouteCount, 2);
  Click(panel_id::kLightShow);
  EXPECT_FALSE(box().RelayOn(sim::Supply::kVcc, 32));
  EXPECT_EQ(panel.VccRouteCount, 2);
  Click(panel_id::kVccPin32);
  EXPECT_TRUE(box().RelayOn(sim::Supply::kVcc, 32));
  EXPECT_EQ(panel.VccRouteCount, 3);
}

TEST_F(LightShow, RegisterZeroKeepsTheRoutedRelayInEveryWrite) {
  Open();
  Click(panel_id::kVccPin30);
  RecordingPortInPlace recorded;
  Click(panel_id::kLightShow);
  const std::vector<std::uint8_t> reg0 = ValuesOf(RegWrites(recorded.port.ops()), 0);
  EXPECT_EQ(reg0, (std::vector<std::uint8_t>{0x88, 0x80, 0x81, 0x80, 0x82, 0x80, 0x84, 0x80}));
}

// Through the show the panel stays locked and "Abbrechen" disabled, yet the window system is
// served between the steps and within every wait: the panel repaints, and a close request is
// refused while the busy window is up.
TEST_F(LightShow, ThePanelRepaintsThroughTheShowAndStaysLocked) {
  RecordingPanel& panel = Open();
  int paints = 0;
  bool locked_throughout = true;
  // Counts the pumps of the show; the last one ends the count early but leaves them running.
  AtPump(
      1000000, [] {},
      [&] {
        locked_throughout = locked_throughout && !panel.AbbrechenButton.IsWindowEnabled() &&
                            !panel.KabeltestButton.IsWindowEnabled() &&
                            !panel.LightShowButton.IsWindowEnabled() && panel.CancelRequested == 0;
        panel.widget()->update();
      });
  PaintCounter counter(panel.widget(), paints);
  Click(panel_id::kLightShow);
  const int pumps_of_show = pumps();
  // 31 steps, each a wait of 5882 transfers with a break every 470 and one after the step.
  EXPECT_GE(pumps_of_show, 31 * 13);
  EXPECT_TRUE(locked_throughout);
  // Painted several times in every step of half a second.
  EXPECT_GE(paints, 31 * 4);
  EXPECT_TRUE(panel.KabeltestButton.IsWindowEnabled());
  EXPECT_FALSE(panel.AbbrechenButton.IsWindowEnabled());
}

}  // namespace
