// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt window behind a CDialog: turns what Qt reports into the dialog's messages.
//
// Windows tells a window about a minimise, maximise or restore with a move notification
// followed by a size notification; the program's handlers rely on that order (they take back
// the position the move has just recorded). Qt reports only the state change, so the window
// sends both, in that order, for every state change.
#pragma once

#include <QDialog>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <optional>

#include "platform/framework/wnd.h"

class QPainter;

namespace win {

class CDialog;

class DialogWindow final : public QDialog {
 public:
  DialogWindow(CDialog& owner, bool modal, QWidget* parent, Qt::WindowFlags flags);

  // The dialog, or null once its window was destroyed (a window whose deletion had to wait
  // forwards nothing).
  CDialog* owner() const { return owner_; }
  void Detach() { owner_ = nullptr; }
  // A kept window's next life (CDialog::KeepWindowBetweenLives).
  void Attach(CDialog& owner) { owner_ = &owner; }
  // The painter of the paint event being handled, or null outside one.
  QPainter* painter() const { return painter_; }
  // True while one of this window's events is being handled (the window must not be deleted).
  bool InEvent() const { return event_depth_ > 0; }

  // Sends WM_MOVE when the client area's screen position differs from the last one sent, or
  // always when `force` is set.
  void NotifyMove(bool force);
  // Sends WM_SIZE for the current state when it differs from the last one sent.
  void NotifySize(bool force);

  // Client-area top-left corner in screen pixels. Before the window manager's frame has come,
  // where the client area will be inside the frame that is expected.
  QPoint ClientOrigin();
  // The outer rectangle (the window with its frame) in screen pixels.
  QRect OuterRect();
  // The frame around the client area: as reported once it has come, else as expected.
  QMargins FrameMargins();

  // Puts the outer top-left corner at `outer`. Before the frame has come, the window is placed
  // by its frame's corner (north-west gravity), so the corner holds whatever frame the window
  // manager then draws around it; afterwards the frame is known and the window is moved by it.
  void PlaceOuterCorner(QPoint outer);
  // Gives the window the outer size `outer`: its client area is that less the frame.
  void SetOuterSize(QSize outer);
  // The outer rectangle that the client rectangle `client` (screen pixels) has in the normal
  // state of the window, neither maximised nor full screen.
  QRect OuterRectOfClient(const QRect& client);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 public:
  void reject() override;
  void accept() override;
  // Shows or hides the window. A dialog whose template names no default button keeps none:
  // Qt would make its first push button the default one when it is shown.
  void setVisible(bool visible) override;

 private:
  unsigned SizeType() const;
  // True while the window is placed by its frame's corner: not shown yet, or shown but still
  // without the frame the window manager is expected to draw.
  bool AwaitingFrame();
  // The frame of the window in its normal state: the one it has now, or the one it had last.
  QMargins NormalFrameMargins();
  // True while the window manager holds a window of fixed size at another size (maximised or
  // full screen, before Qt has told that state).
  bool Displaced() const;

  LRESULT Send(unsigned message, WPARAM wparam = 0, LPARAM lparam = 0);

  CDialog* owner_ = nullptr;
  bool modal_ = false;
  QPainter* painter_ = nullptr;
  int event_depth_ = 0;
  bool move_sent_ = false;
  QPoint last_move_;
  bool size_sent_ = false;
  unsigned last_size_type_ = SIZE_RESTORED;
  QSize last_size_;
  std::optional<QMargins> expected_frame_;  // asked of the window manager once
  std::optional<QMargins> normal_frame_;    // the frame last reported in the normal state
  QPoint pending_outer_corner_;             // where the frame's corner goes, while awaited
  bool has_pending_outer_corner_ = false;
  // For a window that never takes activation: the window that was active when it was shown.
  QPointer<QWidget> hand_activation_back_to_;
};

// The dialog whose window is `window` (or contains it), or null.
CDialog* DialogOfWindow(const QWidget* window);

// The control number a widget of a dialog carries, -1 for none.
int ControlIdOf(const QWidget* widget);
inline constexpr const char* kControlIdProperty = "controlId";
// Set on the push button a template makes its default one (BS_DEFPUSHBUTTON). Qt also makes
// the first push button of a dialog without one its default when the dialog is shown; that
// one must not take Enter away from the OK command.
inline constexpr const char* kTemplateDefaultProperty = "templateDefault";

}  // namespace win
