// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/dialog_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVariant>
#include <QWindow>
#include <algorithm>

#include "platform/framework/dialog.h"
#include "platform/framework/window_frame.h"
#include "platform/win/message_box.h"

namespace win {

DialogWindow::DialogWindow(CDialog& owner, bool modal, QWidget* parent, Qt::WindowFlags flags)
    : QDialog(parent, flags), owner_(&owner), modal_(modal) {}

LRESULT DialogWindow::Send(unsigned message, WPARAM wparam, LPARAM lparam) {
  return owner_ ? owner_->SendMessageA(message, wparam, lparam) : 0;
}

bool DialogWindow::AwaitingFrame() {
  if (!has_pending_outer_corner_ || !isVisible()) return has_pending_outer_corner_;
  // Shown: the wait is over without a frame to wait for, or once the window sits in its frame.
  // The frame's size can be known a moment before Qt has heard where the window went.
  const QMargins reported = ReportedFrameMargins(*this);
  if (reported.isNull()) {
    if (FrameMargins().isNull()) has_pending_outer_corner_ = false;
  } else if (geometry().topLeft() ==
             pending_outer_corner_ + QPoint(reported.left(), reported.top())) {
    has_pending_outer_corner_ = false;
  }
  return has_pending_outer_corner_;
}

QMargins DialogWindow::FrameMargins() {
  const QMargins reported = ReportedFrameMargins(*this);
  if (!reported.isNull()) return reported;
  if (!expected_frame_) expected_frame_ = ExpectedFrameMargins(*this);
  return *expected_frame_;
}

QPoint DialogWindow::ClientOrigin() {
  if (!AwaitingFrame()) return geometry().topLeft();
  const QMargins frame = FrameMargins();
  return pending_outer_corner_ + QPoint(frame.left(), frame.top());
}

QRect DialogWindow::OuterRect() {
  const QMargins frame = FrameMargins();
  const QPoint corner = AwaitingFrame() ? pending_outer_corner_
                                        : geometry().topLeft() - QPoint(frame.left(), frame.top());
  return QRect(corner, size().grownBy(frame));
}

QMargins DialogWindow::NormalFrameMargins() {
  if (windowState() == Qt::WindowNoState && !Displaced()) {
    const QMargins frame = FrameMargins();
    if (!ReportedFrameMargins(*this).isNull()) normal_frame_ = frame;
    return frame;
  }
  return normal_frame_ ? *normal_frame_ : FrameMargins();
}

bool DialogWindow::Displaced() const {
  return minimumSize() == maximumSize() && size() != minimumSize();
}

void DialogWindow::PlaceOuterCorner(QPoint outer) {
  if (!isVisible() || AwaitingFrame()) {
    pending_outer_corner_ = outer;
    has_pending_outer_corner_ = true;
    // The widget's own move marks the window as placed (a dialog that was not is centred when
    // shown); the frame position then makes the corner the window manager's reference point.
    move(outer);
    if (QWindow* handle = windowHandle()) handle->setFramePosition(outer);
    return;
  }
  // The frame is known: the client area goes inside it. The frame of the normal state counts,
  // also when the window is just coming back from a maximised or full-screen one.
  const QMargins frame = NormalFrameMargins();
  setGeometry(QRect(outer + QPoint(frame.left(), frame.top()), size()));
}

void DialogWindow::SetOuterSize(QSize outer) {
  const QMargins frame = NormalFrameMargins();
  const QSize client(std::max(0, outer.width() - frame.left() - frame.right()),
                     std::max(0, outer.height() - frame.top() - frame.bottom()));
  if (client == size() && client == minimumSize()) return;
  // Dialogs have no sizing border: their size is fixed, and changes only by hand.
  if (minimumSize() == maximumSize())
    setFixedSize(client);
  else
    resize(client);
}

QRect DialogWindow::OuterRectOfClient(const QRect& client) {
  const QMargins frame = NormalFrameMargins();
  return client.marginsAdded(frame);
}

bool DialogWindow::event(QEvent* event) {
  // The deferred deletion deletes the window inside the call: nothing may be touched after it.
  if (event->type() == QEvent::DeferredDelete) return QDialog::event(event);
  // A window that never takes activation gives it back where a platform activated it anyway
  // (the offscreen one activates every window it shows).
  if (event->type() == QEvent::WindowActivate && (windowFlags() & Qt::WindowDoesNotAcceptFocus) &&
      hand_activation_back_to_ && hand_activation_back_to_->isVisible())
    hand_activation_back_to_->activateWindow();
  ++event_depth_;
  const bool handled = QDialog::event(event);
  --event_depth_;
  return handled;
}

void DialogWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter_ = &painter;
  Send(WM_PAINT);
  painter_ = nullptr;
}

void DialogWindow::NotifyMove(bool force) {
  const QPoint origin = ClientOrigin();
  if (!force && move_sent_ && origin == last_move_) return;
  move_sent_ = true;
  last_move_ = origin;
  Send(WM_MOVE, 0, MAKELPARAM(origin.x(), origin.y()));
}

unsigned DialogWindow::SizeType() const {
  if (isMinimized()) return SIZE_MINIMIZED;
  // The program knows no full screen: a window made to fill the screen is maximised to it.
  if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return SIZE_MAXIMIZED;
  return SIZE_RESTORED;
}

void DialogWindow::NotifySize(bool force) {
  const unsigned type = SizeType();
  // A minimised window has no client area to speak of.
  const QSize client = type == SIZE_MINIMIZED ? QSize(0, 0) : size();
  if (!force && size_sent_ && type == last_size_type_ && client == last_size_) return;
  size_sent_ = true;
  last_size_type_ = type;
  last_size_ = client;
  Send(WM_SIZE, type, MAKELPARAM(client.width(), client.height()));
}

void DialogWindow::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // Where the window manager has put the framed window (a manager may place it as it likes).
  if (isVisible() && !ReportedFrameMargins(*this).isNull()) has_pending_outer_corner_ = false;
  // A window of fixed size that the window manager has given another size is being maximised
  // or made full screen, and Qt tells the state only later: its move is told with that state.
  if (!Displaced()) NotifyMove(false);
}

void DialogWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (!Displaced()) NotifySize(false);
}

void DialogWindow::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  NotifyMove(true);
  NotifySize(true);
  // A window without a maximise box that the window manager has maximised or made full screen,
  // and whose handler left it so, goes back to its normal state: nothing of it asked for that.
  constexpr Qt::WindowStates kFilling = Qt::WindowMaximized | Qt::WindowFullScreen;
  const DialogTemplate* t = owner_ ? owner_->dialog_template() : nullptr;
  if ((windowState() & kFilling) && t && !(t->style & WS_MAXIMIZEBOX))
    setWindowState(windowState() & ~kFilling);
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  // The dialog decides: its close handler, whose default course is the cancel command.
  event->ignore();
  Send(WM_CLOSE);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
  // A modeless window takes no keyboard commands: only the modal loop's dialog handling knows
  // Enter and Escape.
  if (!modal_ || event->modifiers() & ~Qt::KeypadModifier) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Escape:
      Send(WM_COMMAND, IDCANCEL);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // The focused push button is the default one; else the template's default button;
      // else the OK command.
      if (auto* focused = qobject_cast<QPushButton*>(focusWidget());
          focused && focused->isEnabled()) {
        focused->click();
        return;
      }
      for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->property(kTemplateDefaultProperty).toBool() && button->isEnabled() &&
            button->isVisible()) {
          button->click();
          return;
        }
      }
      Send(WM_COMMAND, IDOK);
      return;
    }
    default:
      QWidget::keyPressEvent(event);
  }
}

void DialogWindow::setVisible(bool visible) {
  // A tool window stays out of the task bar and the pager; the window manager is told again
  // before every show, since it forgets the states of a window that was hidden.
  const DialogTemplate* t = owner_ ? owner_->dialog_template() : nullptr;
  if (visible && !isVisible() && t && (t->ex_style & WS_EX_TOOLWINDOW))
    RequestSkipTaskbarAndPager(*this);
  if (visible && !isVisible() && (windowFlags() & Qt::WindowDoesNotAcceptFocus)) {
    QWidget* active = QApplication::activeWindow();
    hand_activation_back_to_ = active != this ? active : nullptr;
  }
  QDialog::setVisible(visible);
  if (!visible) return;
  for (QPushButton* button : findChildren<QPushButton*>())
    if (button->isDefault() && !button->property(kTemplateDefaultProperty).toBool() &&
        !button->hasFocus())
      button->setDefault(false);
}

void DialogWindow::reject() {
  if (modal_) Send(WM_COMMAND, IDCANCEL);
}

void DialogWindow::accept() {
  if (modal_) Send(WM_COMMAND, IDOK);
}

CDialog* DialogOfWindow(const QWidget* window) {
  for (const QWidget* w = window; w; w = w->parentWidget()) {
    if (auto* dialog_window = dynamic_cast<const DialogWindow*>(w)) return dialog_window->owner();
    if (w->isWindow()) break;
  }
  return nullptr;
}

int ControlIdOf(const QWidget* widget) {
  const QVariant id = widget ? widget->property(kControlIdProperty) : QVariant();
  return id.isValid() ? id.toInt() : -1;
}

}  // namespace win
