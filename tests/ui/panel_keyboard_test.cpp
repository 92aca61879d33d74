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
    {"Reset", 1002},
    {"Kabeltest", 1000},
    {"BitToggle", 1001},
    {"Adressen", 1003},
    {"Prefs", 1007},
    {"Light-Show", 1057},
    // "Timing"
    {"CE Fast", 1006},
    {"CE 100us", 1004},
    {"CE 1ms", 1005},
    {"CE 10ms", 1009},
    {"OE Fast", 1008},
    // "VCC"
    {"8.50V", 1010},
    {"5.00V", 1012},
    {"4.25V", 1014},
    {"3.30V", 1017},
    {"Pin 32", 1018},
    {"Pin 30", 1021},
    {"Pin 28", 1022},
    {"Pin 26", 1023},
    {"Pin 20", 1024},
    {"VCC aus", 1025},
    // "VPP"
    {"21.0V", 1016},
    {"17.0V", 1011},
    {"8.50V", 1013},
    {"5.00V", 1015},
    {"Pin 1", 1020},
    {"Pin 3", 1026},
    {"Pin 6", 1027},
    {"Pin 8", 1028},
    {"Pin 24", 1029},
    {"Pin 26", 1030},
    {"VPP aus", 1031},
    // "Sockel 1 Pins": the left column down (pins 1 to 16), then the right one down (32 to 17)
    {"A19", 1033},
    {"A16", 1034},
    {"A15", 1035},
    {"A12", 1036},
    {"A7", 1037},
    {"A6", 1038},
    {"A5", 1039},
    {"A4", 1040},
    {"A3", 1041},
    {"A2", 1042},
    {"A1", 1043},
    {"A0", 1044},
    {"D0", 1045},
    {"D1", 1046},
    {"D2", 1047},
    {"GND", 1048},
    {"VCC", 1066},
    {"A18", 1065},
    {"A17", 1064},
    {"A14", 1063},
    {"A13", 1062},
    {"A8", 1061},
    {"A9", 1060},
    {"A11", 1059},
    {"OE", 1056},
    {"A10", 1055},
    {"CE", 1054},
    {"D7", 1053},
    {"D6", 1052},
    {"D5", 1051},
    {"D4", 1050},
    {"D3", 1049},
    // outside every group
    {"Abbrechen", 1032},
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
  const std::vector<int> order = EnabledRound({1048, 1066, 1032});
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
  EXPECT_EQ(FocusedControl(), 1032);
  Press(Qt::Key_Tab);
  EXPECT_EQ(FocusedControl(), 1032);
  panel_->EnableRunControls();
  panel_->AbbrechenButton.EnableWindow(false);
}

TEST_F(PanelKeyboard, TheFocusedControlShowsItsFocusFrameAndSpaceTicksABoxThroughItsHandler) {
  OpenActivePanel();
  QWidget* box = Control(1033);  // "A19"
  const QImage unfocused = box->grab().toImage();
  for (int i = 0; i < 80 && FocusedControl() != 1033; ++i) Press(Qt::Key_Tab);
  ASSERT_EQ(FocusedControl(), 1033);
  EXPECT_NE(box->grab().toImage(), unfocused) << "no focus frame on the focused box";

  panel_->commands.clear();
  Press(Qt::Key_Space);
  EXPECT_TRUE(qobject_cast<QAbstractButton*>(box)->isChecked());
  EXPECT_EQ(panel_->commands, std::vector<int>{1033});
  Press(Qt::Key_Space);
  EXPECT_FALSE(qobject_cast<QAbstractButton*>(box)->isChecked());
  EXPECT_EQ(panel_->commands, (std::vector<int>{1033, 1033}));
}

}  // namespace
