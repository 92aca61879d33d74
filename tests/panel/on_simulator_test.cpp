// SPDX-License-Identifier: GPL-3.0-or-later
// The manual side of the panel on the simulated programmer: what the socket shows, read from
// the box itself, not from the program's shadows.
#include <bit>
#include <map>
#include <string>
#include <vector>

#include "box/panel_controls.h"
#include "box/socket_pins.h"
#include "manual_panel_fixture.h"
#include "modal_answerer.h"

namespace {

using Volts = std::map<int, double>;

// Clicks the panel's buttons and then asks the simulated box which pins carry voltage, which lines
// are high and what its registers put out. SupplyPins maps pin to volts, so comparing the whole
// map also proves that no further pin is supplied. The tests choose level and relay in either
// order. The last two disturb the box before Reset, with a stuck data line or no answer, and
// compare the full list of messages.
TEST_F(ManualPanelOnSimulator, VccFiveVoltsOnPin32AndNowhereElse) {
  Click(panel_id::kVcc5V00);
  Click(panel_id::kVccPin32);
  EXPECT_EQ(SupplyPins(box()), (Volts{{32, 5.0}}));
  EXPECT_EQ(box().SocketLevels(), 0u) << "no signal line is driven";
  EXPECT_DOUBLE_EQ(box().VppVolts(), 0.0);
}

TEST_F(ManualPanelOnSimulator, Vpp21VoltsOnPin1) {
  Click(panel_id::kVpp21V0);
  Click(panel_id::kVppPin1);
  EXPECT_EQ(SupplyPins(box()), (Volts{{1, 21.0}}));
}

// The VCC relays close here before a level is chosen, so the later level click alone has to bring
// 3.3 V to both pins.
TEST_F(ManualPanelOnSimulator, ALevelChangeReachesTheRoutedPinsAndTheSwitchOffTakesThemDown) {
  Click(panel_id::kVccPin32);
  Click(panel_id::kVccPin20);
  Click(panel_id::kVcc3V30);
  Click(panel_id::kVppPin24);
  Click(panel_id::kVpp8V50);
  EXPECT_EQ(SupplyPins(box()), (Volts{{20, 3.3}, {24, 8.5}, {32, 3.3}}));
  Click(panel_id::kVccAus);
  EXPECT_EQ(SupplyPins(box()), (Volts{{24, 8.5}}));
  EXPECT_DOUBLE_EQ(box().VccVolts(), 0.0);
  Click(panel_id::kVppAus);
  EXPECT_EQ(SupplyPins(box()), Volts{});
  EXPECT_DOUBLE_EQ(box().VppVolts(), 0.0);
}

TEST_F(ManualPanelOnSimulator, EachBoxDrivesItsOwnSocketLine) {
  for (const char* line : {"A0", "A19", "D7", "CE", "OE", "A17"}) {
    SCOPED_TRACE(line);
    const SocketPin* pin = FindSocketLine(line);
    ASSERT_NE(pin, nullptr);
    Click(pin->control);
    EXPECT_TRUE(box().LineLevel(line));
    // LineLevel alone would miss a second line driven by mistake; one set bit in all shows that
    // the named line is the sole one high.
    EXPECT_EQ(std::popcount(box().SocketLevels()), 1);
    Click(pin->control);
    EXPECT_EQ(box().SocketLevels(), 0u);
  }
}

TEST_F(ManualPanelOnSimulator, ResetLeavesEveryLineAndSupplyOfTheSocketOff) {
  Click(panel_id::kVcc8V50);
  Click(panel_id::kVpp17V0);
  Click(panel_id::kVccPin28);
  Click(panel_id::kVccPin32);
  Click(panel_id::kVppPin6);
  for (const char* line : {"A5", "A12", "A16", "D3", "CE", "OE"})
    Click(FindSocketLine(line)->control);
  // Stops the test if nothing was on, since the checks after Reset would then prove nothing. The
  // three supplied pins are 28 and 32 for VCC and 6 for VPP.
  ASSERT_NE(box().SocketLevels(), 0u);
  ASSERT_EQ(SupplyPins(box()).size(), 3u);

  Click(panel_id::kReset);
  EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{"Brenner zurückgesetzt !\n"});
  EXPECT_EQ(SupplyPins(box()), Volts{});
  for (const int pin : kVccRelayPins) EXPECT_FALSE(box().RelayOn(sim::Supply::kVcc, pin)) << pin;
  for (const int pin : kVppRelayPins) EXPECT_FALSE(box().RelayOn(sim::Supply::kVpp, pin)) << pin;
  EXPECT_DOUBLE_EQ(box().VccVolts(), 0.0);
  EXPECT_DOUBLE_EQ(box().VppVolts(), 0.0);
  EXPECT_EQ(box().SocketLevels(), 0u);
  for (const std::uint8_t reg : {0, 2, 4, 6, 8, 10}) EXPECT_EQ(box().Output(reg), 0) << int(reg);
}

TEST_F(ManualPanelOnSimulator, ResetWithAWrongTestByteStillReportsTheReset) {
  Settings.MessageBeap = 0;
  box().SetDataStuckHigh(0x80);  // D7 shorted high at the socket
  Click(panel_id::kReset);
  // The stuck line ORs 0x80 into what is read: 0x00 comes back as 0x80, 0x5A as 0xDA. Neither
  // mismatch holds back the final message.
  EXPECT_EQ(boxes_.Texts(), (std::vector<std::string>{
                                "Testbyte 0x00 stimmt nicht !!\n\nGelesen: 0x80",
                                "Testbyte 0x5A stimmt nicht !!\n\nGelesen: 0xDA",
                                "Brenner zurückgesetzt !\n",
                            }));
}

TEST_F(ManualPanelOnSimulator, ResetWithTheProgrammerGoneShowsTheCountedTimeOuts) {
  Settings.TimeOut = 3;
  Settings.MessageBeap = 0;
  box().SetNoAnswer(0x00);  // status lines held low: every request goes unanswered
  // The answerer must be ready before the click: the preferences open as a modal dialog during
  // Reset, and Click returns after it closes.
  ModalAnswerer answerer;
  answerer.ExpectDialog("Einstellungen",
                        [](win::CDialog& prefs) { ClickControl(prefs, win::IDCANCEL); });
  Click(panel_id::kReset);
  answerer.Verify();
  // 3 relay writes and 2 DAC loads of 51 transfers; then the search finds the PIC idle, and
  // the lower 8255's control word times out as well.
  std::vector<std::string> expected(105 + 1, kTimeoutMessage);
  expected.push_back("Der untere 8255 meldet sich nicht !");
  expected.push_back("Brenner nicht gefunden !\n");
  EXPECT_EQ(boxes_.Texts(), expected);
}

}  // namespace
