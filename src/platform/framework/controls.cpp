#include "platform/framework/controls.h"

#include <QAbstractButton>
#include <QProgressBar>
#include <QVariant>

#include "platform/framework/push_button.h"

namespace win {
namespace {

// The range and position the program gave a progress bar, as Windows keeps them; the Qt bar
// shows them (Qt would reset a bar whose position leaves a new range, and turns an empty
// range into a busy indicator).
constexpr const char* kLowerProperty = "progressLower";
constexpr const char* kUpperProperty = "progressUpper";
constexpr const char* kPositionProperty = "progressPosition";
constexpr int kDefaultLower = 0;
constexpr int kDefaultUpper = 100;

int PropertyOr(const QWidget* widget, const char* name, int fallback) {
  const QVariant value = widget ? widget->property(name) : QVariant();
  return value.isValid() ? value.toInt() : fallback;
}

void Show(QProgressBar* bar, int lower, int upper, int position) {
  bar->setProperty(kLowerProperty, lower);
  bar->setProperty(kUpperProperty, upper);
  bar->setProperty(kPositionProperty, position);
  if (upper > lower) {
    bar->setRange(lower, upper);
    bar->setValue(position);
  } else {
    bar->setRange(0, 1);
    bar->setValue(0);
  }
}

}  // namespace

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
  lower = PropertyOr(widget(), kLowerProperty, kDefaultLower);
  upper = PropertyOr(widget(), kUpperProperty, kDefaultUpper);
}

int CProgressCtrl::GetPos() const {
  return PropertyOr(widget(), kPositionProperty, kDefaultLower);
}

LRESULT CProgressCtrl::DefWindowProc(unsigned message, WPARAM wparam, LPARAM lparam) {
  auto* bar = qobject_cast<QProgressBar*>(widget());
  if (!bar || (message != PBM_SETRANGE && message != PBM_SETPOS))
    return CWnd::DefWindowProc(message, wparam, lparam);
  int lower = 0;
  int upper = 0;
  GetRange(lower, upper);
  const int position = GetPos();
  if (message == PBM_SETRANGE) {
    // The bounds travel as two unsigned 16-bit halves of the parameter.
    const int new_lower = LOWORD(lparam);
    const int new_upper = HIWORD(lparam);
    Show(bar, new_lower, new_upper, ClampProgressPosition(position, new_lower, new_upper));
    return MAKELPARAM(lower, upper);
  }
  Show(bar, lower, upper, ClampProgressPosition(static_cast<int>(wparam), lower, upper));
  return position;
}

}  // namespace win
