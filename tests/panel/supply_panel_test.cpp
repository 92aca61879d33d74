// SPDX-License-Identifier: GPL-3.0-or-later
// The "VCC" and "VPP" groups: the level buttons, the relay buttons with their route counters
// and the busy window, the pin-26 interlock, and the two switch-off buttons.
#include <string>
#include <vector>

#include "box/panel_controls.h"
#include "manual_panel_fixture.h"

namespace {

// Checks the supply buttons by the register writes they cause, the codes and shadows they leave,
// the two route counters and the busy window. A level button stores a code and sends a DAC load
// through register 4; a relay button toggles one bit in register 0 or 8 and moves its supply's
// counter. The window is up while either counter is above zero. DacLoadAlone returns the writes
// outside register 4, so an empty result means that no relay register was written. Forget drops
// the setup's record, so that later checks see just the click under test.
std::vector<RegWrite> DacLoadAlone(const std::vector<RegWrite>& writes) {
  std::vector<RegWrite> other;
  for (const RegWrite& w : writes)
    if (w.reg != 4) other.push_back(w);
  return other;
}

// ---- Levels ----

struct LevelRow {
  const char* name;
  int control;
  bool vcc;  // the group
  int code;
};
void PrintTo(const LevelRow& r, std::ostream* os) {
  *os << r.name;
}

class LevelButton : public ManualPanelTest, public ::testing::WithParamInterface<LevelRow> {};

// A load carries both codes, so a button that changes one supply has to send the other's stored
// code again. With 0x5A (90) preset, the 5.00 V button of VCC must latch {100, 90} and the 21.0 V
// button of VPP {90, 210}.
TEST_P(LevelButton, LoadsItsCodeWithTheOtherSupplyUnchangedAndNothingElse) {
  const LevelRow& row = GetParam();
  // The other supply has a level of its own, which goes into the DAC again unchanged.
  (row.vcc ? VppCode : VccCode) = 0x5A;
  Click(row.control);

  EXPECT_EQ(row.vcc ? VccCode : VppCode, row.code);
  const std::vector<RegWrite> writes = Writes();
  // Exactly one load's worth of transfers: a second load would latch the same codes and go
  // unnoticed below.
  ASSERT_EQ(writes.size(), kDacLoadTransfers);
  EXPECT_TRUE(DacLoadAlone(writes).empty());
  EXPECT_EQ(LatchedDacCodes(writes),
            (row.vcc ? DacCodes{row.code, 0x5A} : DacCodes{0x5A, row.code}));
  EXPECT_EQ(panel().VccRouteCount, 0);
  EXPECT_EQ(panel().VppRouteCount, 0);
  // Choosing a level routes nothing to a pin, so the window stays down during the load as well as
  // after it.
  EXPECT_EQ(BusyAtTransfers(), std::vector<bool>(kDacLoadTransfers, false));
  EXPECT_FALSE(BusyWindowUp());
  EXPECT_TRUE(boxes_.events().empty());
}

// The VCC codes are 20 per volt and the VPP codes 10 per volt: 5.00 V is 100 for VCC but 50 for
// VPP. The same code 170 therefore stands for 8.50 V on one supply and 17.0 V on the other.
INSTANTIATE_TEST_SUITE_P(Table, LevelButton,
                         ::testing::Values(LevelRow{"Vcc8V50", panel_id::kVcc8V50, true, 170},
                                           LevelRow{"Vcc5V00", panel_id::kVcc5V00, true, 100},
                                           LevelRow{"Vcc4V25", panel_id::kVcc4V25, true, 85},
                                           LevelRow{"Vcc3V30", panel_id::kVcc3V30, true, 66},
                                           LevelRow{"Vpp21V0", panel_id::kVpp21V0, false, 210},
                                           LevelRow{"Vpp17V0", panel_id::kVpp17V0, false, 170},
                                           LevelRow{"Vpp8V50", panel_id::kVpp8V50, false, 85},
                                           LevelRow{"Vpp5V00", panel_id::kVpp5V00, false, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ManualPanelTest, ALevelChangeWhileRoutedReachesTheRoutedPinAtOnce) {
  Click(panel_id::kVccPin32);
  Click(panel_id::kVcc5V00);
  Forget();
  Click(panel_id::kVcc8V50);
  const std::vector<RegWrite> writes = Writes();
  EXPECT_EQ(writes.size(), kDacLoadTransfers);
  EXPECT_TRUE(DacLoadAlone(writes).empty()) << "no relay is touched";
  // VPP has had no level in this test, so its half of the load stays 0.
  EXPECT_EQ(LatchedDacCodes(writes), (DacCodes{170, 0}));
  EXPECT_EQ(panel().VccRouteCount, 1);
  EXPECT_EQ(ShadowRegs[8], 0x80);
  EXPECT_EQ(BusyAtTransfers(), std::vector<bool>(kDacLoadTransfers, true));
  EXPECT_TRUE(BusyWindowUp());
}

TEST_F(ManualPanelTest, ALevelButtonWithNoProgrammerShowsOneTimeOutPerTransfer) {
  Settings.TimeOut = 3;
  Settings.MessageBeap = 0;
  port_->StatusAlways(0xFF);  // nothing on the cable: the lines float high
  Click(panel_id::kVpp21V0);
  // A time-out does not break off the load: the remaining transfers are still tried, each with its
  // own message.
  EXPECT_EQ(boxes_.Texts(), std::vector<std::string>(kDacLoadTransfers, kTimeoutMessage));
  EXPECT_EQ(Writes().size(), kDacLoadTransfers);
  // The code is ahead of the hardware, for the next load to send.
  EXPECT_EQ(VppCode, 210);
}

// ---- Relays ----

struct RelayRow {
  const char* name;
  int control;
  int reg;
  // Mask within the register, and also the whole byte expected on switching on, since the shadow
  // starts at 0.
  int bit;
  bool vcc;  // the counter
};
void PrintTo(const RelayRow& r, std::ostream* os) {
  *os << r.name;
}

class RelayButton : public ManualPanelTest, public ::testing::WithParamInterface<RelayRow> {
 protected:
  // Picks the counter of the row's own supply; OtherCounter picks the opposite one, so a click
  // counted for the wrong supply fails twice.
  int Counter() const { return GetParam().vcc ? panel_->VccRouteCount : panel_->VppRouteCount; }
  int OtherCounter() const {
    return GetParam().vcc ? panel_->VppRouteCount : panel_->VccRouteCount;
  }
};

// The same button switches on and off. BusyAtTransfers holds the window's state at the moment of
// each transfer, which is how the test sees the order of window and relay, not just the end
// result.
TEST_P(RelayButton, SwitchesOnWithTheBusyWindowUpAndOffAgainWithoutIt) {
  const RelayRow& row = GetParam();
  ASSERT_FALSE(BusyWindowUp());

  Click(row.control);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{std::uint8_t(row.reg), std::uint8_t(row.bit)}}));
  EXPECT_EQ(ShadowRegs[row.reg], row.bit);
  EXPECT_EQ(Counter(), 1);
  EXPECT_EQ(OtherCounter(), 0);
  EXPECT_EQ(BusyAtTransfers(), std::vector<bool>{true}) << "shown before the relay closes";
  EXPECT_TRUE(BusyWindowUp());

  Forget();
  Click(row.control);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{std::uint8_t(row.reg), 0}}));
  EXPECT_EQ(ShadowRegs[row.reg], 0);
  EXPECT_EQ(Counter(), 0);
  EXPECT_EQ(BusyAtTransfers(), std::vector<bool>{true}) << "removed after the relay opened";
  EXPECT_FALSE(BusyWindowUp());
  EXPECT_TRUE(boxes_.events().empty());
}

// VCC's relays are split over two registers: pins 30, 28, 26 and 20 use the high half of register
// 0, while pin 32 is bit 0x80 of register 8, beside the VPP relays. Code that opens all VCC relays
// therefore has to write both.
INSTANTIATE_TEST_SUITE_P(
    Table, RelayButton,
    ::testing::Values(RelayRow{"VccPin32", panel_id::kVccPin32, 8, 0x80, true},
                      RelayRow{"VccPin30", panel_id::kVccPin30, 0, 0x80, true},
                      RelayRow{"VccPin28", panel_id::kVccPin28, 0, 0x40, true},
                      RelayRow{"VccPin26", panel_id::kVccPin26, 0, 0x20, true},
                      RelayRow{"VccPin20", panel_id::kVccPin20, 0, 0x10, true},
                      RelayRow{"VppPin1", panel_id::kVppPin1, 8, 0x01, false},
                      RelayRow{"VppPin3", panel_id::kVppPin3, 8, 0x02, false},
                      RelayRow{"VppPin6", panel_id::kVppPin6, 8, 0x04, false},
                      RelayRow{"VppPin8", panel_id::kVppPin8, 8, 0x08, false},
                      RelayRow{"VppPin24", panel_id::kVppPin24, 8, 0x10, false},
                      RelayRow{"VppPin26", panel_id::kVppPin26, 8, 0x20, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The steps build on each other and must keep their order. Pins 30 and 28 give 0x80 | 0x40 = 0xC0
// in register 0, and switching pin 30 off leaves 0x40. In register 8 pin 32 joins VPP's pin 1 as
// 0x81.
TEST_F(ManualPanelTest, TheBusyWindowIsUpExactlyWhileACounterIsNotZero) {
  struct Step {
    int control;
    int vcc, vpp;  // counters afterwards
    std::vector<RegWrite> writes;
  };
  const std::vector<Step> steps = {
      {panel_id::kVccPin30, 1, 0, {{0, 0x80}}},  // VCC Pin 30 on
      {panel_id::kVccPin28, 2, 0, {{0, 0xC0}}},  // VCC Pin 28 on, Pin 30 kept
      {panel_id::kVppPin1, 2, 1, {{8, 0x01}}},   // VPP Pin 1 on
      {panel_id::kVccPin30, 1, 1, {{0, 0x40}}},  // VCC Pin 30 off
      {panel_id::kVccPin28, 0, 1, {{0, 0x00}}},  // VCC Pin 28 off: VPP still routed
      {panel_id::kVccPin32, 1, 1, {{8, 0x81}}},  // VCC Pin 32 on, beside VPP Pin 1
      {panel_id::kVppPin1, 1, 0, {{8, 0x80}}},   // VPP Pin 1 off
      {panel_id::kVccPin32, 0, 0, {{8, 0x00}}},  // the last one off
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    Forget();
    Click(steps[i].control);
    EXPECT_EQ(Writes(), steps[i].writes);
    EXPECT_EQ(panel().VccRouteCount, steps[i].vcc);
    EXPECT_EQ(panel().VppRouteCount, steps[i].vpp);
    // Checked after every step, including the one where VCC falls to 0 while VPP is still at 1 and
    // must keep the window up.
    EXPECT_EQ(BusyWindowUp(), steps[i].vcc != 0 || steps[i].vpp != 0);
  }
}

TEST_F(ManualPanelTest, AFailedTransferKeepsTheCounterAndTheShadowInTheirNewState) {
  Settings.TimeOut = 3;
  Settings.MessageBeap = 0;
  port_->StatusAlways(0x00);  // the PIC never takes the request
  Click(panel_id::kVppPin1);
  EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{kTimeoutMessage});
  // Nothing is rolled back after the time-out: counter, shadow and window agree with each other,
  // though the box never took the byte.
  EXPECT_EQ(panel().VppRouteCount, 1);
  EXPECT_EQ(ShadowRegs[8], 0x01);
  EXPECT_TRUE(BusyWindowUp());
}

// ---- The pin-26 interlock ----

struct InterlockRow {
  const char* name;
  int first;    // the pin-26 button switched on first
  int refused;  // the other supply's pin-26 button
  // Names the supply already on pin 26, not the one whose button was refused.
  std::string message;
  bool refused_is_vcc;
};
void PrintTo(const InterlockRow& r, std::ostream* os) {
  *os << r.name;
}

class Pin26Interlock : public ManualPanelTest,
                       public ::testing::WithParamInterface<InterlockRow> {};

// Pin 26 is the one pin in the relay table that both supplies can reach, so the second one must be
// refused before anything changes. The test then frees the pin and repeats the refused click,
// which has to work.
TEST_P(Pin26Interlock, RefusesTheOtherSupplyChangingAndSendingNothing) {
  const InterlockRow& row = GetParam();
  Click(row.first);
  // Kept to show that the refusal leaves both registers as they were, the first supply's 0x20
  // included.
  const std::uint8_t reg0 = ShadowRegs[0];
  const std::uint8_t reg8 = ShadowRegs[8];
  Forget();

  Click(row.refused);
  EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{row.message});
  EXPECT_TRUE(port_->ops().empty()) << "not a single port operation";
  EXPECT_EQ(ShadowRegs[0], reg0);
  EXPECT_EQ(ShadowRegs[8], reg8);
  // The refused supply must not be counted, or the window would stay up after the first one is
  // switched off.
  EXPECT_EQ(row.refused_is_vcc ? panel().VccRouteCount : panel().VppRouteCount, 0);
  EXPECT_EQ(row.refused_is_vcc ? panel().VppRouteCount : panel().VccRouteCount, 1);
  EXPECT_TRUE(BusyWindowUp());

  // Once the first supply has left pin 26, the other may go there.
  Click(row.first);
  Forget();
  // Forget is for the port's record; the refusal message has to be cleared separately, or the
  // check for no message would find it.
  boxes_.Clear();
  Click(row.refused);
  EXPECT_TRUE(boxes_.events().empty());
  // Both supplies use bit 0x20 for pin 26, VCC in register 0 and VPP in register 8, so the
  // register tells which relay closed.
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{std::uint8_t(row.refused_is_vcc ? 0 : 8), 0x20}}));
  EXPECT_EQ(row.refused_is_vcc ? panel().VccRouteCount : panel().VppRouteCount, 1);
  EXPECT_TRUE(BusyWindowUp());
}

INSTANTIATE_TEST_SUITE_P(
    BothWays, Pin26Interlock,
    ::testing::Values(InterlockRow{"VccWhileVppOnPin26", panel_id::kVppPin26, panel_id::kVccPin26,
                                   "VPP ist noch auf Pin26 geschaltet !\nBitte erst ausschalten.",
                                   true},
                      InterlockRow{"VppWhileVccOnPin26", panel_id::kVccPin26, panel_id::kVppPin26,
                                   "VCC ist noch auf Pin26 geschaltet !\nBitte erst ausschalten.",
                                   false}),
    [](const auto& info) { return std::string(info.param.name); });

// The pin is freed here by the switch-off button rather than by its own relay button, and the
// interlock has to notice that as well.
TEST_F(ManualPanelTest, VppAusReleasesTheInterlock) {
  Click(panel_id::kVppPin26);
  Click(panel_id::kVppAus);
  Forget();
  Click(panel_id::kVccPin26);
  EXPECT_TRUE(boxes_.events().empty());
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{0, 0x20}}));
}

// ---- Switch-off ----

TEST_F(ManualPanelTest, VccAusOpensTheVccRelaysAloneWhileVppStaysRouted) {
  // One VCC relay from each register, 8 for pin 32 and 0 for pin 28, so that both have something
  // to open.
  Click(panel_id::kVccPin32);
  Click(panel_id::kVccPin28);
  Click(panel_id::kVppPin1);
  Click(panel_id::kVppPin24);
  Click(panel_id::kVcc5V00);
  Click(panel_id::kVpp21V0);
  Forget();

  Click(panel_id::kVccAus);
  const std::vector<RegWrite> writes = Writes();
  ASSERT_EQ(writes.size(), 2 + kDacLoadTransfers);
  // Register 8 held 0x80 | 0x01 | 0x10 = 0x91. Losing pin 32 leaves 0x11, the two VPP relays.
  EXPECT_EQ(DacLoadAlone(writes), (std::vector<RegWrite>{{0, 0x00}, {8, 0x11}}));
  EXPECT_EQ(writes[0], (RegWrite{0, 0x00})) << "the relays open before the level goes";
  EXPECT_EQ(LatchedDacCodes(writes), (DacCodes{0, 210}));
  EXPECT_EQ(VccCode, 0);
  EXPECT_EQ(panel().VccRouteCount, 0);
  EXPECT_EQ(panel().VppRouteCount, 2);
  EXPECT_TRUE(BusyWindowUp());
}

// The VPP relays all lie in register 8, so one relay write is enough. It goes from 0x80 | 0x04 |
// 0x20 = 0xA4 to 0x80, which keeps VCC on pin 32.
TEST_F(ManualPanelTest, VppAusKeepsTheVccRelayOfPin32) {
  Click(panel_id::kVccPin32);
  Click(panel_id::kVppPin6);
  Click(panel_id::kVppPin26);
  Click(panel_id::kVcc5V00);
  Click(panel_id::kVpp17V0);
  Forget();

  Click(panel_id::kVppAus);
  const std::vector<RegWrite> writes = Writes();
  ASSERT_EQ(writes.size(), 1 + kDacLoadTransfers);
  EXPECT_EQ(writes[0], (RegWrite{8, 0x80}));
  // VCC keeps its 100, that is 5.00 V, while VPP's code goes to 0.
  EXPECT_EQ(LatchedDacCodes(writes), (DacCodes{100, 0}));
  EXPECT_EQ(panel().VppRouteCount, 0);
  EXPECT_EQ(panel().VccRouteCount, 1);
  EXPECT_TRUE(BusyWindowUp());

  // And "VCC aus" then takes the window down.
  Click(panel_id::kVccAus);
  EXPECT_EQ(ShadowRegs[8], 0x00);
  EXPECT_FALSE(BusyWindowUp());
}

// The switch-off does not depend on the shadows: the zeros and the DAC load go out even when
// nothing was on, so a relay the program does not know about is opened too.
TEST_F(ManualPanelTest, SwitchOffButtonsFromIdleWriteTheirRegistersAndShowNoBusyWindow) {
  Click(panel_id::kVccAus);
  std::vector<RegWrite> writes = Writes();
  ASSERT_EQ(writes.size(), 2 + kDacLoadTransfers);
  EXPECT_EQ(DacLoadAlone(writes), (std::vector<RegWrite>{{0, 0x00}, {8, 0x00}}));
  EXPECT_EQ(LatchedDacCodes(writes), (DacCodes{0, 0}));
  EXPECT_EQ(BusyAtTransfers(), std::vector<bool>(2 + kDacLoadTransfers, false));

  Forget();
  Click(panel_id::kVppAus);
  writes = Writes();
  ASSERT_EQ(writes.size(), 1 + kDacLoadTransfers);
  EXPECT_EQ(writes[0], (RegWrite{8, 0x00}));
  EXPECT_EQ(BusyAtTransfers(), std::vector<bool>(1 + kDacLoadTransfers, false));
  EXPECT_FALSE(BusyWindowUp());
  EXPECT_TRUE(boxes_.events().empty());
}

// Register 0 carries A16 to A19 below the relays: 0x01 | 0x08 | 0x80 | 0x10 = 0x99. Opening the
// relays must clear the high half alone and leave 0x09, or ticked address lines would drop.
TEST_F(ManualPanelTest, VccAusKeepsTheTickedHighAddressLines) {
  Click(panel_id::kSocketA16);
  Click(panel_id::kSocketA19);
  Click(panel_id::kVccPin30);
  Click(panel_id::kVccPin20);
  ASSERT_EQ(ShadowRegs[0], 0x99);
  Forget();
  Click(panel_id::kVccAus);
  EXPECT_EQ(Writes().front(), (RegWrite{0, 0x09}));
  EXPECT_EQ(ShadowRegs[0], 0x09);
  EXPECT_FALSE(BusyWindowUp());
}

}  // namespace
