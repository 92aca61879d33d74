// The panel from the keyboard: Tab and Shift+Tab go round the enabled controls in template
// order, the focused control shows its focus frame, and Space clicks it.
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <vector>

#include "panel_fixture.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/dialog_window.h"

namespace {

// The controls of template 102 that can take the focus (buttons and check boxes, not the group
// boxes, the picture or the progress bar), in template order, without those disabled now.
std::vector<int> EnabledFocusOrder(const std::vector<int>& disabled) {
  std::vector<int> order;
  for (const win::ControlTemplate& c : win::FindDialogTemplate(102)->controls) {
    if (c.kind != win::ControlKind::kButton || (c.style & win::BS_TYPEMASK) == win::BS_GROUPBOX)
      continue;
    if (std::find(disabled.begin(), disabled.end(), c.id) == disabled.end()) order.push_back(c.id);
  }
  return order;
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

TEST_F(PanelKeyboard, TabGoesRoundTheEnabledControlsInTemplateOrderAndShiftTabBack) {
  OpenActivePanel();
  // "GND" and "VCC" stay disabled; "Abbrechen" is disabled while idle.
  const std::vector<int> order = EnabledFocusOrder({1048, 1066, 1032});
  ASSERT_EQ(order.size(), 62u);
  // The template names no control to start with: the panel itself has the focus, and the
  // first Tab goes to the first control.
  EXPECT_EQ(panel_->widget()->focusWidget(), panel_->widget());

  // Two rounds forward: each enabled control once per round, in template order.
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
