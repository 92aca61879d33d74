// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/wnd.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "platform/framework/dialog.h"
#include "platform/framework/dialog_window.h"
#include "platform/framework/icon.h"
#include "platform/framework/paint.h"
#include "platform/framework/window_frame.h"
#include "platform/win/window_registry.h"

namespace win {

// Each operation here forwards to the Qt widget in `widget_`, which the object does not own and
// which is null while it has no window, so the methods that need a widget check it first. Messages
// take one path: `SendMessageA` records the message in `current_`, `WindowProc` picks the handler,
// and a handler that passes it on calls `Default()`, which replays the recorded message into
// `DefWindowProc`. Top-level windows and controls take separate branches in the position,
// rectangle and text methods, with `DialogWindow` supplying its own outer-rectangle handling. On
// destruction a bound control tells its dialog to forget it.
CWnd::~CWnd() {
  if (bound_dialog_) bound_dialog_->Forget(*this);
}

// The old state must be read before `setEnabled` changes it. False therefore means either that the
// window was enabled or that there is none.
bool CWnd::EnableWindow(bool enable) {
  if (!widget_) return false;
  const bool was_disabled = widget_->testAttribute(Qt::WA_Disabled);
  widget_->setEnabled(enable);
  return was_disabled;
}

bool CWnd::IsWindowEnabled() const {
  return widget_ && !widget_->testAttribute(Qt::WA_Disabled);
}

bool CWnd::IsWindowVisible() const {
  return widget_ && widget_->isVisible();
}

bool CWnd::SetWindowPos(const CWnd*, int x, int y, int cx, int cy, unsigned flags) {
  if (!widget_) return false;
  if (!widget_->isWindow()) {
    QRect rect = widget_->geometry();
    // Each flag keeps one half of the current geometry: with SWP_NOSIZE alone, a 50 by 14 control
    // moved to (5, 6) stays 50 by 14. The z-order and activation flags have no effect on a
    // control.
    if (!(flags & SWP_NOMOVE)) rect.moveTo(x, y);
    if (!(flags & SWP_NOSIZE)) rect.setSize(QSize(cx, cy));
    widget_->setGeometry(rect);
    return true;
  }
  // Placing a maximised (or full-screen) window by hand gives it back its normal state.
  if (widget_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
    widget_->setWindowState(widget_->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
  auto* window = dynamic_cast<DialogWindow*>(widget_);
  if (!(flags & SWP_NOSIZE)) {
    if (window) {
      window->SetOuterSize(QSize(cx, cy));
    } else {
      // `resize` takes the client size while cx and cy are outer sizes, so the frame is
      // subtracted: 400 wide with 8 pixels of frame gives 392. The clamp stops a request smaller
      // than the frame from going negative.
      const QSize frame_extra = widget_->frameGeometry().size() - widget_->size();
      widget_->resize(std::max(0, cx - frame_extra.width()),
                      std::max(0, cy - frame_extra.height()));
    }
  }
  if (!(flags & SWP_NOMOVE)) {
    if (window)
      window->PlaceOuterCorner(QPoint(x, y));
    else
      widget_->move(x, y);
  }
  // Activation is nested under the z-order test, so SWP_NOZORDER suppresses it as well. A hidden
  // window is raised but not activated.
  if (!(flags & SWP_NOZORDER)) {
    widget_->raise();
    if (!(flags & SWP_NOACTIVATE) && widget_->isVisible() &&
        !(widget_->windowFlags() & Qt::WindowDoesNotAcceptFocus))
      widget_->activateWindow();
  }
  // The move and size notifications arrive while SetWindowPos runs, as the program expects,
  // whether or not the window is shown yet.
  if (window) {
    window->NotifyMove(false);
    window->NotifySize(false);
  }
  return true;
}

void CWnd::SetWindowTextA(const std::string& text) {
  if (!widget_) return;
  const QString qtext = QString::fromStdString(text);
  if (widget_->isWindow()) {
    widget_->setWindowTitle(qtext);
    // Only top-level titles are published, and in the caller's UTF-8 bytes rather than the
    // converted text.
    PublishWindowTitle(this, text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget_)) {
    button->setText(qtext);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget_)) {
    group->setTitle(qtext);
  } else if (auto* label = qobject_cast<QLabel*>(widget_)) {
    label->setText(qtext);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget_)) {
    edit->setText(qtext);
  } else if (auto* combo = qobject_cast<QComboBox*>(widget_)) {
    // A combo box without an edit field ignores the new text, although `GetWindowTextA` still
    // reports its current item.
    if (combo->isEditable()) combo->setEditText(qtext);
  }
}

std::string CWnd::GetWindowTextA() const {
  if (!widget_) return {};
  QString text;
  if (widget_->isWindow())
    text = widget_->windowTitle();
  else if (auto* button = qobject_cast<QAbstractButton*>(widget_))
    text = button->text();
  else if (auto* group = qobject_cast<QGroupBox*>(widget_))
    text = group->title();
  else if (auto* label = qobject_cast<QLabel*>(widget_))
    text = label->text();
  else if (auto* edit = qobject_cast<QLineEdit*>(widget_))
    text = edit->text();
  else if (auto* combo = qobject_cast<QComboBox*>(widget_))
    text = combo->currentText();
  return text.toStdString();
}

bool CWnd::DestroyWindow() {
  // A control's window belongs to its dialog and goes with it.
  return false;
}

void CWnd::GetWindowRect(RECT* rect) const {
  if (!rect) return;
  *rect = {};
  if (!widget_) return;
  // RECT's right and bottom lie one past the last pixel, while `QRect::right()` is the last pixel
  // itself. Adding the width avoids the difference: left 100 and width 200 give right 300, where
  // `QRect::right()` would say 299.
  QRect outer;
  if (auto* window = dynamic_cast<DialogWindow*>(widget_))
    outer = window->OuterRect();
  else if (widget_->isWindow())
    outer = widget_->frameGeometry();
  else
    outer = QRect(widget_->mapToGlobal(QPoint(0, 0)), widget_->size());
  *rect = {outer.left(), outer.top(), outer.left() + outer.width(), outer.top() + outer.height()};
}

void CWnd::CalcWindowRect(RECT* rect) const {
  auto* window = dynamic_cast<DialogWindow*>(widget_);
  if (!rect || !window) return;
  // The inverse conversion: QRect's two-corner constructor takes the last pixel inside, so a RECT
  // from 100 to 300 becomes 100 to 299, still 200 wide.
  const QRect outer = window->OuterRectOfClient(
      QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)));
  *rect = {outer.left(), outer.top(), outer.left() + outer.width(), outer.top() + outer.height()};
}

void CWnd::GetClientRect(RECT* rect) const {
  if (!rect) return;
  *rect = {};
  if (widget_) *rect = {0, 0, widget_->width(), widget_->height()};
}

bool CWnd::IsIconic() const {
  return widget_ && widget_->isWindow() && widget_->isMinimized();
}

bool CWnd::FlashWindow(bool) {
  if (!widget_ || !widget_->isWindow()) return false;
  RequestAttention(*widget_);
  return true;
}

HICON CWnd::SetIcon(HICON icon, bool big) {
  return reinterpret_cast<HICON>(
      SendMessageA(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

LRESULT CWnd::SendMessageA(unsigned message, WPARAM wparam, LPARAM lparam) {
  // Handlers may send messages of their own; Default() must find the one it belongs to.
  const CurrentMessage outer = std::exchange(current_, CurrentMessage{message, wparam, lparam});
  const LRESULT result = WindowProc(message, wparam, lparam);
  // The outer message is put back so that a handler which sent another message can still call
  // `Default()` for its own. This writes to the object after the handler returns, so a handler
  // must not delete it.
  current_ = outer;
  return result;
}

LRESULT CWnd::WindowProc(unsigned message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<LRESULT>(OnQueryDragIcon());
    case WM_CLOSE:
      OnClose();
      return 0;
    case WM_MOVE:
      // Positions are read back signed because a screen coordinate can be negative: a low word of
      // 0xFFF6 is -10. The sizes below are read unsigned.
      OnMove(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return 0;
    case WM_SIZE:
      OnSize(static_cast<unsigned>(wparam), LOWORD(lparam), HIWORD(lparam));
      return 0;
    case WM_COMMAND:
      if (OnCommand(LOWORD(static_cast<LPARAM>(wparam)))) return 0;
      return DefWindowProc(message, wparam, lparam);
    default:
      return DefWindowProc(message, wparam, lparam);
  }
}

LRESULT CWnd::DefWindowProc(unsigned message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETICON: {
      // Any `wparam` other than ICON_BIG selects the small slot. The replaced icon becomes the
      // message's result, which `SetIcon` returns.
      HICON& slot = wparam == ICON_BIG ? big_icon_ : small_icon_;
      const HICON previous = std::exchange(slot, reinterpret_cast<HICON>(lparam));
      if (widget_ && widget_->isWindow()) {
        // The widget gets a single icon and the big one wins, so setting a small icon while a big
        // one is present changes only the stored slot.
        const HICON shown = big_icon_ ? big_icon_ : small_icon_;
        widget_->setWindowIcon(shown ? shown->icon() : QIcon());
      }
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_ICONERASEBKGND:
      if (CDC* dc = CDC::FromHandle(wparam)) {
        RECT client;
        GetClientRect(&client);
        dc->EraseBackground(client);
      }
      return 1;
    case WM_CLOSE:
      // The call is virtual, so a derived window's own `DestroyWindow` runs; the one in this class
      // refuses.
      DestroyWindow();
      return 0;
    default:
      return 0;
  }
}

LRESULT CWnd::Default() {
  // The recorded parameters are used, so values an override changed before calling the base
  // handler do not reach the default processing.
  return DefWindowProc(current_.message, current_.wparam, current_.lparam);
}

void CWnd::OnPaint() {
  Default();
}

HICON CWnd::OnQueryDragIcon() {
  return reinterpret_cast<HICON>(Default());
}

void CWnd::OnClose() {
  Default();
}

void CWnd::OnMove(int, int) {
  Default();
}

void CWnd::OnSize(unsigned, int, int) {
  Default();
}

bool CWnd::OnCommand(int) {
  return false;
}

}  // namespace win
