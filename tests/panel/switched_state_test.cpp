// SPDX-License-Identifier: GPL-3.0-or-later
// What the panel shows it has switched: a relay button is held in while its relay bit is set in
// its register's shadow, the level button of each supply's present code is held in, every
// other supply button is out. Followed through the routing and level buttons, the pin-26
// interlock, "VCC aus", "VPP aus", "Reset" and the light show.
#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "box/panel_controls.h"
#include "manual_panel_fixture.h"
#include "modal_answerer.h"
#include "panel/manual_panel.h"
#include "platform/framework/controls.h"

namespace {

// The supply buttons: eight levels, eleven relays, two switch-offs.
constexpr int kSupplyButtons[] = {panel_id::kVcc8V50,  panel_id::kVcc5V00,  panel_id::kVcc4V25,
                                  panel_id::kVcc3V30,  panel_id::kVpp21V0,  panel_id::kVpp17V0,
                                  panel_id::kVpp8V50,  panel_id::kVpp5V00,  panel_id::kVccPin32,
                                  panel_id::kVccPin30, panel_id::kVccPin28, panel_id::kVccPin26,
                                  panel_id::kVccPin20, panel_id::kVppPin1,  panel_id::kVppPin3,
                                  panel_id::kVppPin6,  panel_id::kVppPin8,  panel_id::kVppPin24,
                                  panel_id::kVppPin26, panel_id::kVccAus,   panel_id::kVppAus};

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
      {"VCC Pin 32 on", panel_id::kVccPin32, {panel_id::kVccPin32}},
      {"VCC Pin 30 on", panel_id::kVccPin30, {panel_id::kVccPin32, panel_id::kVccPin30}},
      {"VPP Pin 1 on",
       panel_id::kVppPin1,
       {panel_id::kVccPin32, panel_id::kVccPin30, panel_id::kVppPin1}},
      {"VCC Pin 32 off", panel_id::kVccPin32, {panel_id::kVccPin30, panel_id::kVppPin1}},
      {"VCC Pin 26 on",
       panel_id::kVccPin26,
       {panel_id::kVccPin30, panel_id::kVppPin1, panel_id::kVccPin26}},
      {"VPP Pin 26 refused",
       panel_id::kVppPin26,
       {panel_id::kVccPin30, panel_id::kVppPin1, panel_id::kVccPin26}},
      {"VCC 5.00V",
       panel_id::kVcc5V00,
       {panel_id::kVccPin30, panel_id::kVppPin1, panel_id::kVccPin26, panel_id::kVcc5V00}},
      {"VCC 8.50V instead",
       panel_id::kVcc8V50,
       {panel_id::kVccPin30, panel_id::kVppPin1, panel_id::kVccPin26, panel_id::kVcc8V50}},
      {"VPP 8.50V",
       panel_id::kVpp8V50,
       {panel_id::kVccPin30, panel_id::kVppPin1, panel_id::kVccPin26, panel_id::kVcc8V50,
        panel_id::kVpp8V50}},
      {"VPP 8.50V again",
       panel_id::kVpp8V50,
       {panel_id::kVccPin30, panel_id::kVppPin1, panel_id::kVccPin26, panel_id::kVcc8V50,
        panel_id::kVpp8V50}},
      {"VCC aus", panel_id::kVccAus, {panel_id::kVppPin1, panel_id::kVpp8V50}},
      {"VPP aus", panel_id::kVppAus, {}},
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
  Click(
      panel_id::kVccPin20);  // VCC "Pin 20": its transfer times out, the shadow is ahead of the box
  EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{kTimeoutMessage});
  EXPECT_EQ(HeldButtons(panel()), std::set<int>{panel_id::kVccPin20});
}

TEST_F(SwitchedSupplies, HeldButtonsStayHeldWhileARunHasThemDisabled) {
  Click(panel_id::kVccPin28);
  Click(panel_id::kVpp21V0);
  panel().DisableRunControls();
  EXPECT_EQ(HeldButtons(panel()), (std::set<int>{panel_id::kVccPin28, panel_id::kVpp21V0}));
  panel().EnableRunControls();
  EXPECT_EQ(HeldButtons(panel()), (std::set<int>{panel_id::kVccPin28, panel_id::kVpp21V0}));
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
  for (int control : {panel_id::kVccPin32, panel_id::kVccPin28, panel_id::kVppPin6,
                      panel_id::kVppPin24, panel_id::kVcc3V30, panel_id::kVpp5V00})
    Click(control);
  ASSERT_EQ(HeldButtons(panel()),
            (std::set<int>{panel_id::kVccPin32, panel_id::kVccPin28, panel_id::kVppPin6,
                           panel_id::kVppPin24, panel_id::kVcc3V30, panel_id::kVpp5V00}));

  HeldAtEachMessage messages(panel());
  win::ScopedMessageBoxes scope(messages);
  Click(panel_id::kReset);
  EXPECT_TRUE(HeldButtons(panel()).empty());
  ASSERT_EQ(messages.Texts(), std::vector<std::string>{kProgrammerResetMessage});
  EXPECT_EQ(messages.held(), std::vector<std::set<int>>{{}});
}

TEST_F(SwitchedSuppliesOnSimulator, ResetWithTheProgrammerGoneLetsThemOutBeforeTheSearch) {
  Settings.TimeOut = 3;
  Settings.MessageBeap = 0;
  Click(panel_id::kVppPin1);
  Click(panel_id::kVpp17V0);
  box().SetNoAnswer(0x00);  // status lines held low: every request goes unanswered

  HeldAtEachMessage messages(panel());
  win::ScopedMessageBoxes scope(messages);
  ModalAnswerer answerer;
  answerer.ExpectDialog("Einstellungen",
                        [](win::CDialog& prefs) { ClickControl(prefs, win::IDCANCEL); });
  Click(panel_id::kReset);
  answerer.Verify();
  EXPECT_TRUE(HeldButtons(panel()).empty());
  // The 105 transfers of the switch-off time out while the buttons still show what was meant;
  // the search's messages come over a panel that shows nothing on.
  const std::vector<std::set<int>>& held = messages.held();
  ASSERT_EQ(held.size(), 108u);
  EXPECT_EQ(std::vector<std::set<int>>(held.begin(), held.begin() + 105),
            std::vector<std::set<int>>(105, {panel_id::kVppPin1, panel_id::kVpp17V0}));
  EXPECT_EQ(std::vector<std::set<int>>(held.begin() + 105, held.end()),
            std::vector<std::set<int>>(3, std::set<int>{}));
  EXPECT_EQ(messages.Texts().back(), kProgrammerNotFoundMessage);
}

TEST_F(SwitchedSupplies, TheLightShowShowsItsFiveVoltsAndPin32AndLeavesTheRestAsItWas) {
  Click(panel_id::kVccPin30);  // VCC "Pin 30", which the show leaves on
  Click(panel_id::kVcc8V50);   // VCC 8.50V, which the show replaces with 5.00V and then 0 V
  Click(panel_id::kVpp17V0);   // VPP 17.0V, which the show does not touch

  // What the panel showed at each transfer of the show, each change once.
  std::vector<std::set<int>> seen;
  port_->AnswerAsPic(PicScript{.final_status = [&](std::uint8_t, const PicRegisters&) {
    const std::set<int> held = HeldButtons(panel());
    if (seen.empty() || seen.back() != held) seen.push_back(held);
    return std::uint8_t{0};
  }});
  Click(panel_id::kLightShow);

  const std::set<int> before{panel_id::kVccPin30, panel_id::kVcc8V50, panel_id::kVpp17V0};
  const std::set<int> during{panel_id::kVccPin30, panel_id::kVcc5V00,
                             panel_id::kVpp17V0};  // VCC at 5.00 V
  const std::set<int> on_pin_32{panel_id::kVccPin30, panel_id::kVcc5V00, panel_id::kVpp17V0,
                                panel_id::kVccPin32};
  EXPECT_EQ(seen, (std::vector<std::set<int>>{before, during, on_pin_32, during}));
  EXPECT_EQ(HeldButtons(panel()), (std::set<int>{panel_id::kVccPin30, panel_id::kVpp17V0}))
      << "VCC at 0 V after the show";
}

TEST_F(SwitchedSupplies, AfterTheLightShowARoutedPin32ShowsOffThoughItIsStillCounted) {
  Click(panel_id::kVccPin32);
  Click(panel_id::kLightShow);
  EXPECT_EQ(panel().VccRouteCount, 1);
  EXPECT_EQ(ShadowRegs[8] & 0x80, 0);
  EXPECT_TRUE(HeldButtons(panel()).empty());
  // The next click switches the relay on again and shows it.
  Click(panel_id::kVccPin32);
  EXPECT_EQ(panel().VccRouteCount, 2);
  EXPECT_EQ(HeldButtons(panel()), std::set<int>{panel_id::kVccPin32});
}

TEST_F(SwitchedSupplies, OnlySupplyButtonsAreEverHeld) {
  // Everything on that can be: the held set never leaves the supply buttons.
  for (int control :
       {panel_id::kVccPin32, panel_id::kVccPin30, panel_id::kVccPin28, panel_id::kVccPin20,
        panel_id::kVppPin1, panel_id::kVppPin3, panel_id::kVppPin6, panel_id::kVppPin8,
        panel_id::kVppPin24, panel_id::kVppPin26, panel_id::kVcc4V25, panel_id::kVpp5V00})
    Click(control);
  for (int control : {panel_id::kSocketA19, panel_id::kSocketCe, panel_id::kSocketOe})
    Click(control);  // socket boxes, register 0 and 4 bits
  const std::set<int> held = HeldButtons(panel());
  EXPECT_EQ(held.size(), 12u);
  for (int control : held)
    EXPECT_NE(std::find(std::begin(kSupplyButtons), std::end(kSupplyButtons), control),
              std::end(kSupplyButtons))
        << control;
}

}  // namespace
