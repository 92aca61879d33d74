// SPDX-License-Identifier: GPL-3.0-or-later
// A push button held in from the program (CButton::SetState): drawn pushed in, whatever the
// mouse, the keyboard focus and its enabled state do, until the program lets it out; its
// clicks go on as before. Check boxes have no such state.
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "framework_fixture.h"

namespace {

using framework_test::FrameworkTest;
using framework_test::kPanelTemplate;

class ClickCounter : public win::CDialog {
 public:
  ClickCounter() : CDialog(kPanelTemplate) {}
  int clicks = 0;

 protected:
  std::span<const win::ClickRoute> ClickRoutes() const override {
    static const win::ClickRoute routes[] = {
        win::OnClicked(framework_test::kFirstPinId, &ClickCounter::OnFirstPin),
    };
    return routes;
  }

 private:
  void OnFirstPin() { ++clicks; }
};

class ButtonState : public FrameworkTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog_.Create());
    win::CDataExchange bind(&dialog_, false);
    win::DDX_Control(&bind, framework_test::kFirstPinId, pin_);
    win::DDX_Control(&bind, framework_test::kSecondPinId, other_);
    win::DDX_Control(&bind, framework_test::kDisabledBoxId, box_);
  }
  QImage Look(win::CButton& button) { return button.widget()->grab().toImage(); }

  ClickCounter dialog_;
  win::CButton pin_;
  win::CButton other_;
  win::CButton box_;
};

TEST_F(ButtonState, AHeldButtonLooksPushedInUntilTheProgramLetsItOut) {
  const QImage out = Look(pin_);
  EXPECT_EQ(pin_.GetState(), 0);
  pin_.SetState(true);
  EXPECT_EQ(pin_.GetState(), win::BST_PUSHED);
  const QImage held = Look(pin_);
  EXPECT_NE(held, out) << "a held button must look different";
  EXPECT_EQ(pin_.GetCheck(), win::BST_UNCHECKED) << "held is not checked";

  // Disabled (as a run disables the panel) it is still held, and looks held, not out.
  pin_.EnableWindow(false);
  EXPECT_EQ(pin_.GetState(), win::BST_PUSHED);
  const QImage held_disabled = Look(pin_);
  other_.EnableWindow(false);
  EXPECT_NE(held_disabled, Look(other_));
  pin_.EnableWindow(true);
  other_.EnableWindow(true);

  pin_.SetState(false);
  EXPECT_EQ(pin_.GetState(), 0);
  EXPECT_EQ(Look(pin_), out);
}

TEST_F(ButtonState, ClicksAndFocusNeitherHoldNorLetOutAndStillReachTheHandler) {
  pin_.SetState(true);
  QWidget* button = pin_.widget();
  QTest::mouseClick(button, Qt::LeftButton);
  pin_.Click();
  EXPECT_EQ(dialog_.clicks, 2);
  EXPECT_EQ(pin_.GetState(), win::BST_PUSHED);
  button->setFocus();
  other_.widget()->setFocus();
  EXPECT_EQ(pin_.GetState(), win::BST_PUSHED);

  pin_.SetState(false);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(dialog_.clicks, 3);
  EXPECT_EQ(pin_.GetState(), 0);
  EXPECT_FALSE(qobject_cast<QPushButton*>(button)->isCheckable());
}

TEST_F(ButtonState, ACheckBoxAndAnUnboundButtonHaveNoHeldState) {
  box_.SetState(true);
  EXPECT_EQ(box_.GetState(), 0);
  win::CButton unbound;
  unbound.SetState(true);
  EXPECT_EQ(unbound.GetState(), 0);
}

}  // namespace
