// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/controls.h"

#include <QAbstractButton>

#include "platform/framework/progress_bar.h"
#include "platform/framework/push_button.h"

namespace win {
namespace {

// What a bar that is not (yet) a window answers: the range and position Windows starts with.
constexpr int kDefaultLower = 0;
constexpr int kDefaultUpper = 100;

}  // namespace

// A missing widget, or one that is not a checkable button, fails the test and reads as unticked.
int CButton::GetCheck() const {
  auto* button = qobject_cast<QAbstractButton*>(widget());
  return button && button->isCheckable() && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int state) {
  // setChecked() emits toggled() but never clicked(), which is what the dialog routes.
  if (auto* button = qobject_cast<QAbstractButton*>(widget()); button && button->isCheckable())
    button->setChecked(state != BST_UNCHECKED);
}

void CButton::Click() {
  if (auto* button = qobject_cast<QAbstractButton*>(widget())) button->click();
}

// Only a PushButton can be held in; with no widget, or a widget of another class, the cast gives
// null and the call does nothing.
void CButton::SetState(bool highlight) {
  if (auto* button = dynamic_cast<PushButton*>(widget())) button->SetHeld(highlight);
}

int CButton::GetState() const {
  const auto* button = dynamic_cast<const PushButton*>(widget());
  return button && button->held() ? BST_PUSHED : 0;
}

int ClampProgressPosition(int position, int lower, int upper) {
  if (position < lower) position = lower;
  if (position > upper) position = upper;
  return position;
}

void CProgressCtrl::SetRange(short lower, short upper) {
  SendMessageA(PBM_SETRANGE, 0, MAKELPARAM(lower, upper));
}

int CProgressCtrl::SetPos(int position) {
  return static_cast<int>(SendMessageA(PBM_SETPOS, static_cast<WPARAM>(position)));
}

void CProgressCtrl::GetRange(int& lower, int& upper) const {
  const auto* bar = dynamic_cast<const ProgressBar*>(widget());
  lower = bar ? bar->lower() : kDefaultLower;
  upper = bar ? bar->upper() : kDefaultUpper;
}

int CProgressCtrl::GetPos() const {
  const auto* bar = dynamic_cast<const ProgressBar*>(widget());
  return bar ? bar->position() : kDefaultLower;
}

// SetRange and SetPos arrive here as messages; without a bar, or for other messages, the base
// class answers.
LRESULT CProgressCtrl::DefWindowProc(unsigned message, WPARAM wparam, LPARAM lparam) {
  auto* bar = dynamic_cast<ProgressBar*>(widget());
  if (!bar || (message != PBM_SETRANGE && message != PBM_SETPOS))
    return CWnd::DefWindowProc(message, wparam, lparam);
  int lower = 0;
  int upper = 0;
  // Range and position are read before Show replaces them, because both messages answer with the
  // old values.
  GetRange(lower, upper);
  const int position = GetPos();
  if (message == PBM_SETRANGE) {
    // The bounds travel as two unsigned 16-bit halves of the parameter.
    const int new_lower = LOWORD(lparam);
    const int new_upper = HIWORD(lparam);
    // A narrower range pulls the position along: at 80 in 0..100, a new range of 0..50 shows 50
    // and returns the packed 0 and 100.
    bar->Show(new_lower, new_upper, ClampProgressPosition(position, new_lower, new_upper));
    return MAKELPARAM(lower, upper);
  }
  // The cast back to int restores a negative position, so SetPos(-5) in 0..100 shows 0.
  bar->Show(lower, upper, ClampProgressPosition(static_cast<int>(wparam), lower, upper));
  return position;
}

}  // namespace win
