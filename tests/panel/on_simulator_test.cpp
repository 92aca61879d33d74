// The manual side of the panel on the simulated programmer: what the socket shows, read from
// the box itself, not from the program's shadows.
#include <bit>
#include <map>
#include <string>
#include <vector>

#include "box/socket_pins.h"
#include "manual_panel_fixture.h"
#include "modal_answerer.h"

namespace {

using Volts = std::map<int, double>;

TEST_F(ManualPanelOnSimulator, VccFiveVoltsOnPin32AndNowhereElse) {
  Click(1012);  // VCC 5.00V
  Click(1018);  // VCC Pin 32
  EXPECT_EQ(SupplyPins(box()), (Volts{{32, 5.0}}));
  EXPECT_EQ(box().SocketLevels(), 0u) << "no signal line is driven";
  EXPECT_DOUBLE_EQ(box().VppVolts(), 0.0);
}

TEST_F(ManualPanelOnSimulator, Vpp21VoltsOnPin1) {
  Click(1016);  // VPP 21.0V
  Click(1020);  // VPP Pin 1
  EXPECT_EQ(SupplyPins(box()), (Volts{{1, 21.0}}));
}

TEST_F(ManualPanelOnSimulator, ALevelChangeReachesTheRoutedPinsAndTheSwitchOffTakesThemDown) {
  Click(1018);  // VCC Pin 32
  Click(1024);  // VCC Pin 20
  Click(1017);  // VCC 3.30V
  Click(1029);  // VPP Pin 24
  Click(1013);  // VPP 8.50V
  EXPECT_EQ(SupplyPins(box()), (Volts{{20, 3.3}, {24, 8.5}, {32, 3.3}}));
  Click(1025);  // VCC aus
  EXPECT_EQ(SupplyPins(box()), (Volts{{24, 8.5}}));
  EXPECT_DOUBLE_EQ(box().VccVolts(), 0.0);
  Click(1031);  // VPP aus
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
    EXPECT_EQ(std::popcount(box().SocketLevels()), 1);
    Click(pin->control);
    EXPECT_EQ(box().SocketLevels(), 0u);
  }
}

TEST_F(ManualPanelOnSimulator, ResetLeavesEveryLineAndSupplyOfTheSocketOff) {
  Click(1010);  // VCC 8.50V
  Click(1011);  // VPP 17.0V
  Click(1022);  // VCC Pin 28
  Click(1018);  // VCC Pin 32
  Click(1027);  // VPP Pin 6
  for (const char* line : {"A5", "A12", "A16", "D3", "CE", "OE"})
    Click(FindSocketLine(line)->control);
  ASSERT_NE(box().SocketLevels(), 0u);
  ASSERT_EQ(SupplyPins(box()).size(), 3u);

  Click(1002);  // Reset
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
  Click(1002);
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
  ModalAnswerer answerer;
  answerer.ExpectDialog("Einstellungen",
                        [](win::CDialog& prefs) { ClickControl(prefs, win::IDCANCEL); });
  Click(1002);
  answerer.Verify();
  // 3 relay writes and 2 DAC loads of 51 transfers; then the search finds the PIC idle, and
  // the lower 8255's control word times out as well.
  std::vector<std::string> expected(105 + 1, kTimeoutMessage);
  expected.push_back("Der untere 8255 meldet sich nicht !");
  expected.push_back("Brenner nicht gefunden !\n");
  EXPECT_EQ(boxes_.Texts(), expected);
}

}  // namespace
