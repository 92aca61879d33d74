// SPDX-License-Identifier: GPL-3.0-or-later
// The Tab round in reading order: group boxes from left to right, columns inside them, the
// controls outside every group box last; a template with tab stops keeps the rest off it.
#include <array>
#include <vector>

#include "framework_fixture.h"
#include "platform/framework/dialog_window.h"
#include "platform/framework/tab_order.h"

namespace framework_test {
namespace {

constexpr std::uint32_t kPush = win::WS_VISIBLE | win::BS_PUSHBUTTON;
constexpr std::uint32_t kBox = win::WS_VISIBLE | win::BS_AUTOCHECKBOX;
constexpr std::uint32_t kGroup = win::WS_VISIBLE | win::BS_GROUPBOX;

// Drawn in no particular order: a right group with two columns of boxes (one of them
// disabled), a left group of buttons, a button outside every group, a picture that takes no
// focus.
constexpr std::array<win::ControlTemplate, 10> kMixedControls{{
    {11, ControlKind::kButton, "outside", 10, 100, 40, 10, kPush},
    {21, ControlKind::kButton, "right column, lower", 110, 40, 20, 10, kBox},
    {win::IDC_STATIC, ControlKind::kButton, "right", 80, 5, 60, 80, kGroup},
    {22, ControlKind::kButton, "left column, lower", 85, 40, 22, 10, kBox},
    {23, ControlKind::kButton, "right column, upper", 110, 20, 20, 10, kBox | win::WS_DISABLED},
    {24, ControlKind::kButton, "left column, upper", 85, 20, 18, 10, kBox},
    {31, ControlKind::kButton, "bottom", 10, 70, 40, 10, kPush},
    {win::IDC_STATIC, ControlKind::kButton, "left", 5, 5, 60, 80, kGroup},
    {32, ControlKind::kButton, "top", 10, 8, 40, 10, kPush},
    {win::IDC_STATIC, ControlKind::kStatic, "", 60, 100, 20, 10, win::WS_VISIBLE},
}};

constexpr win::DialogTemplate kMixedTemplate{
    9200,
    "Reihenfolge",
    0,
    0,
    150,
    120,
    "MS Sans Serif",
    8,
    win::WS_POPUP | win::WS_CAPTION | win::DS_MODALFRAME | win::DS_SETFONT,
    0,
    kMixedControls,
    {}};

class TabOrder : public FrameworkTest {};

TEST_F(TabOrder, FollowsTheGroupsFromLeftToRightAndTheirColumnsTopToBottom) {
  win::CDialog dialog(kMixedTemplate);
  ASSERT_TRUE(dialog.Create());
  // Without a reordering the round is the template's.
  EXPECT_EQ(win::TabRound(dialog), (std::vector<int>{11, 21, 22, 23, 24, 31, 32}));

  win::OrderTabsByLayout(dialog);
  const std::vector<int> reading_order{32, 31, 24, 22, 23, 21, 11};
  EXPECT_EQ(win::TabRound(dialog), reading_order);
  // Ordered twice, the round stays.
  win::OrderTabsByLayout(dialog);
  EXPECT_EQ(win::TabRound(dialog), reading_order);
}

TEST_F(TabOrder, TheFirstTabFromTheDialogGoesToTheFirstControlOfTheRound) {
  win::CDialog dialog(kMixedTemplate);
  ASSERT_TRUE(dialog.Create());
  win::OrderTabsByLayout(dialog);
  QWidget* window = dialog.widget();
  window->setFocus();
  QWidget* next = window->nextInFocusChain();
  while (next != window && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
  EXPECT_EQ(win::ControlIdOf(next), 32);
}

TEST_F(TabOrder, ATemplateWithTabStopsKeepsTheOthersOffTheRound) {
  win::CDialog form(kFormTemplate);
  ASSERT_TRUE(form.Create());
  win::OrderTabsByLayout(form);
  // No group box: one column after the other from the left, each top to bottom; the combo box
  // has no tab stop.
  EXPECT_EQ(win::TabRound(form),
            (std::vector<int>{kCountId, kKorrekturId, win::IDOK, win::IDCANCEL, kCheckId}));
}

TEST_F(TabOrder, NothingHappensWithoutAWindow) {
  win::CDialog dialog(kMixedTemplate);
  win::OrderTabsByLayout(dialog);
  EXPECT_TRUE(win::TabRound(dialog).empty());
}

}  // namespace
}  // namespace framework_test
