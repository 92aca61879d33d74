// SPDX-License-Identifier: GPL-3.0-or-later
// The manual side of the panel, clicked with the mouse on the built quandelscope-sim: a supply
// routed to the socket keeps the panel (and its busy window) until it is switched off, and the
// trace and the settings file show what the clicks did.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

TEST_F(PanelEndToEnd, ARoutedSupplyKeepsThePanelUntilItIsSwitchedOff) {
  StartProgram();
  PressKey(x_->AwaitWindow(kBoxTitle), "Return");
  const xcb_window_t panel = x_->AwaitWindow(kPanelTitle);
  ASSERT_NE(panel, XCB_WINDOW_NONE) << "no idle panel";
  ASSERT_TRUE(WaitUntil([&] { return x_->Windows(kBoxTitle).empty(); }, kWindowTimeout_ms));

  ClickControl(panel, panel_id::kVcc5V00);
  ClickControl(panel, panel_id::kVccPin32);
  ASSERT_NE(x_->AwaitWindow("QuelvaronDevil"), XCB_WINDOW_NONE) << "no busy window while routed";

  // Refused while the supply is on the socket; the switch-off that follows is handled after it.
  x_->RequestClose(panel);
  ClickControl(panel, panel_id::kVccAus);
  EXPECT_TRUE(WaitUntil([&] { return x_->Windows("QuelvaronDevil").empty(); }, kWindowTimeout_ms))
      << "the busy window stayed after VCC aus";
  EXPECT_TRUE(program_.running());
  EXPECT_EQ(x_->Windows(kPanelTitle).size(), 1u) << "the panel went while VCC was routed";
  EXPECT_FALSE(fs::exists(work_ / "QUELVARO.INI")) << "the refused close saved the settings";

  x_->Move(panel, 120, 80);
  x_->RequestClose(panel);
  ASSERT_EQ(program_.WaitFor(kExitTimeout_ms), std::optional<int>(0));

  EXPECT_EQ(Saved("Quandelscope INI-Section", "X-Koord"), 120);
  EXPECT_EQ(Saved("Quandelscope INI-Section", "Y-Koord"), 80);
  // Each latch of the DAC reports both supplies: two loads at the search, one for 5.00 V, the
  // relay on and off again, one load for "VCC aus", and two at the switch-off.
  const std::vector<std::string> expected = {
      "supply VCC 0.00", "supply VPP 0.00", "supply VCC 0.00", "supply VPP 0.00",
      "supply VCC 5.00", "supply VPP 0.00", "relay VCC 32 on", "relay VCC 32 off",
      "supply VCC 0.00", "supply VPP 0.00", "supply VCC 0.00", "supply VPP 0.00",
      "supply VCC 0.00", "supply VPP 0.00"};
  EXPECT_EQ(RelayAndSupplyEvents(), expected);
}

}  // namespace
}  // namespace e2e
