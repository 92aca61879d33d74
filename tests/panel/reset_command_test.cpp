// SPDX-License-Identifier: GPL-3.0-or-later
// "Reset": every supply off, the boxes unticked, a fresh search, and its outcome reported;
// after a failed search the preferences dialog, and no second search.
#include <string>
#include <vector>

#include "box/panel_controls.h"
#include "manual_panel_fixture.h"
#include "modal_answerer.h"
#include "startup_fixture.h"  // SearchRegisters
#include "ui/prefs_dlg.h"

namespace {

// The registers of Reset before its search: the VCC relays (registers 0 and 8), the VPP relays
// (register 8), and two DAC loads.
std::vector<int> SwitchOffRegisters() {
  std::vector<int> r{0, 8, 8};
  r.insert(r.end(), 2 * kDacLoadTransfers, 4);
  return r;
}

std::vector<int> Registers(const std::vector<RegWrite>& writes) {
  std::vector<int> r;
  for (const RegWrite& w : writes) r.push_back(w.reg);
  return r;
}

class Reset : public ManualPanelTest {
 protected:
  void SetUp() override {
    ManualPanelTest::SetUp();
    // A programmer whose data bus reads back what was written to it.
    port_->AnswerAsPic(
        PicScript{.final_status = [this](std::uint8_t reg, const PicRegisters& regs) {
          busy_at_transfer_.push_back(BusyWindowUp());
          return PicScript::DataBus([](std::uint8_t data) { return data; })(reg, regs);
        }});
  }
};

TEST_F(Reset, FromIdleSwitchesOffSearchesAndSaysSo) {
  Click(panel_id::kReset);
  std::vector<int> expected = SwitchOffRegisters();
  const std::vector<int> search = SearchRegisters();
  expected.insert(expected.end(), search.begin(), search.end());
  const std::vector<RegWrite> writes = Writes();
  EXPECT_EQ(Registers(writes), expected);
  EXPECT_EQ(writes[0], (RegWrite{0, 0x00}));
  EXPECT_EQ(writes[1], (RegWrite{8, 0x00}));
  EXPECT_EQ(writes[2], (RegWrite{8, 0x00}));
  EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{"Brenner zurückgesetzt !\n"});
  EXPECT_EQ(BusyAtTransfers(), std::vector<bool>(writes.size(), false));
  EXPECT_FALSE(BusyWindowUp());
  // No click was made from the program.
  EXPECT_EQ(panel().commands, std::vector<int>{panel_id::kReset});
}

TEST_F(Reset, WithSuppliesRoutedTakesTheBusyWindowDownFirstThenOpensTheRelaysInOrder) {
  Click(panel_id::kVccPin32);
  Click(panel_id::kVppPin1);
  Click(panel_id::kVcc5V00);
  Click(panel_id::kVpp21V0);
  ASSERT_TRUE(BusyWindowUp());
  Forget();

  Click(panel_id::kReset);
  const std::vector<RegWrite> writes = Writes();
  ASSERT_GT(writes.size(), 3 + 2 * kDacLoadTransfers);
  EXPECT_EQ(writes[0], (RegWrite{0, 0x00}));
  EXPECT_EQ(writes[1], (RegWrite{8, 0x01})) << "VCC's pin 32 first";
  EXPECT_EQ(writes[2], (RegWrite{8, 0x00})) << "then VPP's pin 1";
  // The first load takes VCC down with VPP still at its level, the second both.
  const std::vector<RegWrite> first_load(writes.begin() + 3,
                                         writes.begin() + 3 + kDacLoadTransfers);
  const std::vector<RegWrite> second_load(writes.begin() + 3 + kDacLoadTransfers,
                                          writes.begin() + 3 + 2 * kDacLoadTransfers);
  EXPECT_EQ(LatchedDacCodes(first_load), (DacCodes{0, 210}));
  EXPECT_EQ(LatchedDacCodes(second_load), (DacCodes{0, 0}));
  EXPECT_EQ(BusyAtTransfers(), std::vector<bool>(writes.size(), false))
      << "the busy window goes before the first transfer";
  EXPECT_EQ(panel().VccRouteCount, 0);
  EXPECT_EQ(panel().VppRouteCount, 0);
  EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{"Brenner zurückgesetzt !\n"});

  // Both counters are 0: the next relay shows the busy window again.
  Click(panel_id::kVccPin32);
  EXPECT_TRUE(BusyWindowUp());
  EXPECT_EQ(panel().VccRouteCount, 1);
}

TEST_F(Reset, UnticksEveryBoxWithoutItsHandlerAndLeavesTheLinesAt0) {
  Click(panel_id::kSocketA5);
  Click(panel_id::kSocketD3);
  Click(panel_id::kSocketA19);
  Click(panel_id::kVccPin30);
  panel().commands.clear();
  Forget();

  Click(panel_id::kReset);
  for (const int control : {panel_id::kSocketA5, panel_id::kSocketD3, panel_id::kSocketA19})
    EXPECT_FALSE(Ticked(control)) << control;
  EXPECT_EQ(panel().commands, std::vector<int>{panel_id::kReset}) << "no box handler ran";
  const std::vector<RegWrite> writes = Writes();
  EXPECT_EQ(writes[0], (RegWrite{0, 0x08})) << "the relays open, A19 kept until the search";
  EXPECT_EQ(ValuesOf(writes, 6).back(), 0);
  EXPECT_EQ(ValuesOf(writes, 10).back(), 0);
  for (const unsigned r : {0u, 2u, 4u, 6u, 8u, 10u}) EXPECT_EQ(ShadowRegs[r], 0) << r;
  EXPECT_EQ(VccCode, 0);
  EXPECT_EQ(VppCode, 0);

  // A box ticked again after the reset starts from the cleared shadow.
  Forget();
  Click(panel_id::kSocketA5);
  EXPECT_EQ(Writes(), (std::vector<RegWrite>{{6, 0x20}}));
}

TEST_F(Reset, WithNoProgrammerReportsEveryTimeOutThenOpensThePreferencesAndSearchesNoMore) {
  Click(panel_id::kVccPin32);
  Click(panel_id::kSocketA0);
  Settings.TimeOut = 3;
  Settings.MessageBeap = 0;
  port_->StatusAlways(0xFF);  // nothing on the cable
  Forget();
  boxes_.Clear();

  ModalAnswerer answerer;
  std::size_t ops_when_prefs_opened = 0;
  std::vector<std::string> texts_when_prefs_opened;
  answerer.ExpectDialog("Einstellungen", [&](win::CDialog& prefs) {
    EXPECT_EQ(prefs.GetWindowTextA(), "Einstellungen");
    EXPECT_EQ(ControlText(prefs, prefs_id::kTimeOutCount), "3");
    ops_when_prefs_opened = port_->ops().size();
    texts_when_prefs_opened = boxes_.Texts();
    ClickControl(prefs, win::IDCANCEL);
  });
  Click(panel_id::kReset);
  answerer.Verify();

  // Three relay writes and two DAC loads, each transfer with its time-out; the search waits
  // for the PIC to go idle, which is not a transfer, and says so; then the reset says so.
  std::vector<std::string> expected(3 + 2 * kDacLoadTransfers, kTimeoutMessage);
  expected.push_back("Der Pic reagiert nicht !!");
  expected.push_back("Brenner nicht gefunden !\n");
  EXPECT_EQ(texts_when_prefs_opened, expected);
  EXPECT_EQ(boxes_.Texts(), expected) << "nothing after the preferences";
  EXPECT_EQ(port_->ops().size(), ops_when_prefs_opened) << "no search after the preferences";
  EXPECT_EQ(Registers(Writes()), SwitchOffRegisters());

  // The panel's side is idle all the same, and the box unticked.
  EXPECT_EQ(panel().VccRouteCount, 0);
  EXPECT_FALSE(BusyWindowUp());
  EXPECT_FALSE(Ticked(panel_id::kSocketA0));
  for (const unsigned r : {0u, 2u, 4u, 6u, 8u, 10u}) EXPECT_EQ(ShadowRegs[r], 0) << r;
}

TEST_F(Reset, APortAddressFixedInThePreferencesIsUsedByTheNextReset) {
  port_->StatusAlways(0xFF);
  Settings.TimeOut = 3;
  Settings.MessageBeap = 0;
  ModalAnswerer answerer;
  answerer.ExpectDialog("Einstellungen", [&](win::CDialog& prefs) {
    SetControlText(prefs, prefs_id::kPortAdresse, "0x278");
    SetControlText(prefs, prefs_id::kTimeOutCount, "10000");  // the least the dialog takes
    ClickControl(prefs, win::IDOK);
  });
  Click(panel_id::kReset);
  answerer.Verify();
  EXPECT_EQ(Settings.PortAdress, 0x278);

  // The programmer really is at 0x278.
  ScopedRecordingPort at_278(0x278);
  at_278.AnswerAsPic(
      PicScript{.final_status = PicScript::DataBus([](std::uint8_t d) { return d; })});
  boxes_.Clear();
  Click(panel_id::kReset);
  EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{"Brenner zurückgesetzt !\n"});
  EXPECT_FALSE(RegWrites(at_278.ops(), 0x278).empty());
}

}  // namespace
