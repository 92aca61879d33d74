// What the panel shows it has switched: a relay button is held in while its relay bit is set in
// its register's shadow, the level button of each supply's present code is held in, every
// other supply button is out. Followed through the routing and level buttons, the pin-26
// interlock, "VCC aus", "VPP aus", "Reset" and the light show.
#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "manual_panel_fixture.h"
#include "modal_answerer.h"
#include "panel/manual_panel.h"
#include "platform/framework/controls.h"

namespace {

// The supply buttons: eight levels, eleven relays, two switch-offs.
constexpr int kSupplyButtons[] = {1010, 1012, 1014, 1017, 1016, 1011, 1013, 1015, 1018, 1021, 1022,
                                  1023, 1024, 1020, 1026, 1027, 1028, 1029, 1030, 1025, 1031};

// The bound buttons held in now, by control number.
std::set<int> HeldButtons(CPanelDlg& panel) {
  std::set<int> held;
  for (const CPanelDlg::BoundButton& b : CPanelDlg::BoundButtons())
    if ((panel.*b.member).GetState() & win::BST_PUSHED) held.insert(b.control_id);
  return held;
}

struct Step {
  const char* what;
  int click;
  std::set<int> held;  // afterwards
};

class SwitchedSupplies : public ManualPanelTest {};

TEST_F(SwitchedSupplies, RelayAndLevelButtonsFollowTheShadowsAndCodesClickByClick) {
  Settings.MessageBeap = 0;
  EXPECT_TRUE(HeldButtons(panel()).empty()) << "a panel fresh from its search shows nothing on";
  const Step steps[] = {
      {"VCC Pin 32 on", 1018, {1018}},
      {"VCC Pin 30 on", 1021, {1018, 1021}},
      {"VPP Pin 1 on", 1020, {1018, 1021, 1020}},
      {"VCC Pin 32 off", 1018, {1021, 1020}},
      {"VCC Pin 26 on", 1023, {1021, 1020, 1023}},
      {"VPP Pin 26 refused", 1030, {1021, 1020, 1023}},
      {"VCC 5.00V", 1012, {1021, 1020, 1023, 1012}},
      {"VCC 8.50V instead", 1010, {1021, 1020, 1023, 1010}},
      {"VPP 8.50V", 1013, {1021, 1020, 1023, 1010, 1013}},
      {"VPP 8.50V again", 1013, {1021, 1020, 1023, 1010, 1013}},
      {"VCC aus", 1025, {1020, 1013}},
      {"VPP aus", 1031, {}},
  };
  for (const Step& step : steps) {
    Click(step.click);
    EXPECT_EQ(HeldButtons(panel()), step.held) << step.what;
  }
  EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{kVccStillOnPin26Message});
}

TEST_F(SwitchedSupplies, TheHeldLookIsTheShadowsEvenWhenTheProgrammerDoesNotAnswer) {
  Settings.TimeOut = 3;
  Settings.MessageBeap = 0;
  port_->StatusAlways(0xFF);
  Click(1024);  // VCC "Pin 20": its transfer times out, the shadow is ahead of the box
  EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{kTimeoutMessage});
  EXPECT_EQ(HeldButtons(panel()), std::set<int>{1024});
}

TEST_F(SwitchedSupplies, HeldButtonsStayHeldWhileARunHasThemDisabled) {
  Click(1022);  // VCC "Pin 28"
  Click(1016);  // VPP 21.0V
  panel().DisableRunControls();
  EXPECT_EQ(HeldButtons(panel()), (std::set<int>{1022, 1016}));
  panel().EnableRunControls();
  EXPECT_EQ(HeldButtons(panel()), (std::set<int>{1022, 1016}));
}

// A message box that notes which buttons were held when it came up.
class HeldAtEachMessage : public RecordingMessageBoxes {
 public:
  explicit HeldAtEachMessage(CPanelDlg& panel) : panel_(panel) {}
  int Show(const std::string& text, unsigned type) override {
    held_.push_back(HeldButtons(panel_));
    return RecordingMessageBoxes::Show(text, type);
  }
  const std::vector<std::set<int>>& held() const { return held_; }

 private:
  CPanelDlg& panel_;
  std::vector<std::set<int>> held_;
};

class SwitchedSuppliesOnSimulator : public ManualPanelOnSimulator {};

TEST_F(SwitchedSuppliesOnSimulator, ResetLetsEveryButtonOutBeforeItsMessage) {
  Settings.MessageBeap = 0;
  for (int control : {1018, 1022, 1027, 1029, 1017, 1015}) Click(control);
  ASSERT_EQ(HeldButtons(panel()), (std::set<int>{1018, 1022, 1027, 1029, 1017, 1015}));

  HeldAtEachMessage messages(panel());
  win::ScopedMessageBoxes scope(messages);
  Click(1002);  // "Reset"
  EXPECT_TRUE(HeldButtons(panel()).empty());
  ASSERT_EQ(messages.Texts(), std::vector<std::string>{kProgrammerResetMessage});
  EXPECT_EQ(messages.held(), std::vector<std::set<int>>{{}});
}

TEST_F(SwitchedSuppliesOnSimulator, ResetWithTheProgrammerGoneLetsThemOutBeforeTheSearch) {
  Settings.TimeOut = 3;
  Settings.MessageBeap = 0;
  Click(1020);              // VPP "Pin 1"
  Click(1011);              // VPP 17.0V
  box().SetNoAnswer(0x00);  // status lines held low: every request goes unanswered

  HeldAtEachMessage messages(panel());
  win::ScopedMessageBoxes scope(messages);
  ModalAnswerer answerer;
  answerer.ExpectDialog("Einstellungen",
                        [](win::CDialog& prefs) { ClickControl(prefs, win::IDCANCEL); });
  Click(1002);
  answerer.Verify();
  EXPECT_TRUE(HeldButtons(panel()).empty());
  // The 105 transfers of the switch-off time out while the buttons still show what was meant;
  // the search's messages come over a panel that shows nothing on.
  const std::vector<std::set<int>>& held = messages.held();
  ASSERT_EQ(held.size(), 108u);
  EXPECT_EQ(std::vector<std::set<int>>(held.begin(), held.begin() + 105),
            std::vector<std::set<int>>(105, {1020, 1011}));
  EXPECT_EQ(std::vector<std::set<int>>(held.begin() + 105, held.end()),
            std::vector<std::set<int>>(3, std::set<int>{}));
  EXPECT_EQ(messages.Texts().back(), kProgrammerNotFoundMessage);
}

TEST_F(SwitchedSupplies, TheLightShowShowsItsFiveVoltsAndPin32AndLeavesTheRestAsItWas) {
  Click(1021);  // VCC "Pin 30", which the show leaves on
  Click(1010);  // VCC 8.50V, which the show replaces with 5.00V and then 0 V
  Click(1011);  // VPP 17.0V, which the show does not touch

  // What the panel showed at each transfer of the show, each change once.
  std::vector<std::set<int>> seen;
  port_->AnswerAsPic(PicScript{.final_status = [&](std::uint8_t, const PicRegisters&) {
    const std::set<int> held = HeldButtons(panel());
    if (seen.empty() || seen.back() != held) seen.push_back(held);
    return std::uint8_t{0};
  }});
  Click(1057);  // "Light-Show"

  const std::set<int> before{1021, 1010, 1011};
  const std::set<int> during{1021, 1012, 1011};           // VCC at 5.00 V
  const std::set<int> on_pin_32{1021, 1012, 1011, 1018};  // the last step
  EXPECT_EQ(seen, (std::vector<std::set<int>>{before, during, on_pin_32, during}));
  EXPECT_EQ(HeldButtons(panel()), (std::set<int>{1021, 1011})) << "VCC at 0 V after the show";
}

TEST_F(SwitchedSupplies, AfterTheLightShowARoutedPin32ShowsOffThoughItIsStillCounted) {
  Click(1018);  // VCC "Pin 32"
  Click(1057);
  EXPECT_EQ(panel().VccRouteCount, 1);
  EXPECT_EQ(ShadowRegs[8] & 0x80, 0);
  EXPECT_TRUE(HeldButtons(panel()).empty());
  // The next click switches the relay on again and shows it.
  Click(1018);
  EXPECT_EQ(panel().VccRouteCount, 2);
  EXPECT_EQ(HeldButtons(panel()), std::set<int>{1018});
}

TEST_F(SwitchedSupplies, OnlySupplyButtonsAreEverHeld) {
  // Everything on that can be: the held set never leaves the supply buttons.
  for (int control : {1018, 1021, 1022, 1024, 1020, 1026, 1027, 1028, 1029, 1030, 1014, 1015})
    Click(control);
  for (int control : {1033, 1054, 1056}) Click(control);  // socket boxes, register 0 and 4 bits
  const std::set<int> held = HeldButtons(panel());
  EXPECT_EQ(held.size(), 12u);
  for (int control : held)
    EXPECT_NE(std::find(std::begin(kSupplyButtons), std::end(kSupplyButtons), control),
              std::end(kSupplyButtons))
        << control;
}

}  // namespace
