// SPDX-License-Identifier: GPL-3.0-or-later
// The panel from the keyboard: Tab and Shift+Tab go round the enabled controls in the order the
// panel is read (group by group from left to right, top to bottom inside each, then
// "Abbrechen"), the focused control shows its focus frame, and Space clicks it.
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <string>
#include <vector>

#include "box/panel_controls.h"
#include "panel_fixture.h"
#include "platform/framework/dialog_window.h"
#include "platform/framework/tab_order.h"

namespace {

struct TabStop {
  const char* name;
  int control;
};

// The whole Tab round of the panel, disabled controls included, as the panel is read.
constexpr TabStop kTabRound[] = {
    // "Hardware"
    {"Reset", panel_id::kReset},
    {"Kabeltest", panel_id::kKabeltest},
    {"BitToggle", panel_id::kBitToggle},
    {"Adressen", panel_id::kAdressen},
    {"Prefs", panel_id::kPrefs},
    {"Light-Show", panel_id::kLightShow},
    // "Timing"
    {"CE Fast", panel_id::kCeFast},
    {"CE 100us", panel_id::kCe100us},
    {"CE 1ms", panel_id::kCe1ms},
    {"CE 10ms", panel_id::kCe10ms},
    {"OE Fast", panel_id::kOeFast},
    // "VCC"
    {"8.50V", panel_id::kVcc8V50},
    {"5.00V", panel_id::kVcc5V00},
    {"4.25V", panel_id::kVcc4V25},
    {"3.30V", panel_id::kVcc3V30},
    {"Pin 32", panel_id::kVccPin32},
    {"Pin 30", panel_id::kVccPin30},
    {"Pin 28", panel_id::kVccPin28},
    {"Pin 26", panel_id::kVccPin26},
    {"Pin 20", panel_id::kVccPin20},
    {"VCC aus", panel_id::kVccAus},
    // "VPP"
    {"21.0V", panel_id::kVpp21V0},
    {"17.0V", panel_id::kVpp17V0},
    {"8.50V", panel_id::kVpp8V50},
    {"5.00V", panel_id::kVpp5V00},
    {"Pin 1", panel_id::kVppPin1},
    {"Pin 3", panel_id::kVppPin3},
    {"Pin 6", panel_id::kVppPin6},
    {"Pin 8", panel_id::kVppPin8},
    {"Pin 24", panel_id::kVppPin24},
    {"Pin 26", panel_id::kVppPin26},
    {"VPP aus", panel_id::kVppAus},
    // "Sockel 1 Pins": the left column down (pins 1 to 16), then the right one down (32 to 17)
    {"A19", panel_id::kSocketA19},
    {"A16", panel_id::kSocketA16},
    {"A15", panel_id::kSocketA15},
    {"A12", panel_id::kSocketA12},
    {"A7", panel_id::kSocketA7},
    {"A6", panel_id::kSocketA6},
    {"A5", panel_id::kSocketA5},
    {"A4", panel_id::kSocketA4},
    {"A3", panel_id::kSocketA3},
    {"A2", panel_id::kSocketA2},
    {"A1", panel_id::kSocketA1},
    {"A0", panel_id::kSocketA0},
    {"D0", panel_id::kSocketD0},
    {"D1", panel_id::kSocketD1},
    {"D2", panel_id::kSocketD2},
    {"GND", panel_id::kSocketGnd},
    {"VCC", panel_id::kSocketVcc},
    {"A18", panel_id::kSocketA18},
    {"A17", panel_id::kSocketA17},
    {"A14", panel_id::kSocketA14},
    {"A13", panel_id::kSocketA13},
    {"A8", panel_id::kSocketA8},
    {"A9", panel_id::kSocketA9},
    {"A11", panel_id::kSocketA11},
    {"OE", panel_id::kSocketOe},
    {"A10", panel_id::kSocketA10},
    {"CE", panel_id::kSocketCe},
    {"D7", panel_id::kSocketD7},
    {"D6", panel_id::kSocketD6},
    {"D5", panel_id::kSocketD5},
    {"D4", panel_id::kSocketD4},
    {"D3", panel_id::kSocketD3},
    // outside every group
    {"Abbrechen", panel_id::kAbbrechen},
};

// The round without the controls in `disabled`, as Tab meets it.
std::vector<int> EnabledRound(const std::vector<int>& disabled) {
  std::vector<int> round;
  for (const TabStop& stop : kTabRound)
    if (std::find(disabled.begin(), disabled.end(), stop.control) == disabled.end())
      round.push_back(stop.control);
  return round;
}

class PanelKeyboard : public PanelTest {
 protected:
  // The panel as the user gets it: its window active, the start focus given.
  void OpenActivePanel() {
    OpenPanel();
    QApplication::setActiveWindow(panel_->widget());
    ASSERT_EQ(QApplication::activeWindow(), panel_->widget());
  }
  int FocusedControl() const { return win::ControlIdOf(panel_->widget()->focusWidget()); }
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = panel_->widget()->focusWidget();
    QTest::keyClick(target ? target : panel_->widget(), static_cast<Qt::Key>(key), modifiers);
  }
};

TEST_F(PanelKeyboard, TheTabRoundIsThePanelAsItIsReadWithEveryCaptionInItsPlace) {
  OpenPanel();
  std::vector<int> expected;
  for (const TabStop& stop : kTabRound) expected.push_back(stop.control);
  EXPECT_EQ(win::TabRound(*panel_), expected);
  for (const TabStop& stop : kTabRound) {
    const auto* button = qobject_cast<const QAbstractButton*>(Control(stop.control));
    ASSERT_NE(button, nullptr) << stop.name;
    EXPECT_EQ(button->text().toStdString(), stop.name) << stop.control;
  }
}

TEST_F(PanelKeyboard, TabGoesRoundTheEnabledControlsInReadingOrderAndShiftTabBack) {
  OpenActivePanel();
  // "GND" and "VCC" stay disabled; "Abbrechen" is disabled while idle.
  const std::vector<int> order =
      EnabledRound({panel_id::kSocketGnd, panel_id::kSocketVcc, panel_id::kAbbrechen});
  ASSERT_EQ(order.size(), 62u);
  // The template names no control to start with: the panel itself has the focus, and the
  // first Tab goes to the first control, "Reset".
  EXPECT_EQ(panel_->widget()->focusWidget(), panel_->widget());

  // Two rounds forward: each enabled control once per round, in reading order.
  std::vector<int> forward;
  for (std::size_t i = 0; i < 2 * order.size(); ++i) {
    Press(Qt::Key_Tab);
    forward.push_back(FocusedControl());
  }
  std::vector<int> expected;
  for (std::size_t i = 0; i < 2 * order.size(); ++i) expected.push_back(order[i % order.size()]);
  EXPECT_EQ(forward, expected);

  // One round back with Shift+Tab, from the last control.
  std::vector<int> backward;
  for (std::size_t i = 0; i < order.size(); ++i) {
    Press(Qt::Key_Backtab, Qt::ShiftModifier);
    backward.push_back(FocusedControl());
  }
  expected.assign(order.rbegin() + 1, order.rend());
  expected.push_back(order.back());
  EXPECT_EQ(backward, expected);
}

TEST_F(PanelKeyboard, DuringARunTabReachesOnlyAbbrechen) {
  OpenActivePanel();
  panel_->DisableRunControls();
  panel_->AbbrechenButton.EnableWindow(true);
  Press(Qt::Key_Tab);
  EXPECT_EQ(FocusedControl(), panel_id::kAbbrechen);
  Press(Qt::Key_Tab);
  EXPECT_EQ(FocusedControl(), panel_id::kAbbrechen);
  panel_->EnableRunControls();
  panel_->AbbrechenButton.EnableWindow(false);
}

TEST_F(PanelKeyboard, TheFocusedControlShowsItsFocusFrameAndSpaceTicksABoxThroughItsHandler) {
  OpenActivePanel();
  QWidget* box = Control(panel_id::kSocketA19);
  const QImage unfocused = box->grab().toImage();
  for (int i = 0; i < 80 && FocusedControl() != panel_id::kSocketA19; ++i) Press(Qt::Key_Tab);
  ASSERT_EQ(FocusedControl(), panel_id::kSocketA19);
  EXPECT_NE(box->grab().toImage(), unfocused) << "no focus frame on the focused box";

  panel_->commands.clear();
  Press(Qt::Key_Space);
  EXPECT_TRUE(qobject_cast<QAbstractButton*>(box)->isChecked());
  EXPECT_EQ(panel_->commands, std::vector<int>{panel_id::kSocketA19});
  Press(Qt::Key_Space);
  EXPECT_FALSE(qobject_cast<QAbstractButton*>(box)->isChecked());
  EXPECT_EQ(panel_->commands, (std::vector<int>{panel_id::kSocketA19, panel_id::kSocketA19}));
}

}  // namespace
