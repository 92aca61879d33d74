// The Qt window behind a CDialog: turns what Qt reports into the dialog's messages.
//
// Windows tells a window about a minimise, maximise or restore with a move notification
// followed by a size notification; the program's handlers rely on that order (they take back
// the position the move has just recorded). Qt reports only the state change, so the window
// sends both, in that order, for every state change.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QSize>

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
  // The painter of the paint event being handled, or null outside one.
  QPainter* painter() const { return painter_; }
  // True while one of this window's events is being handled (the window must not be deleted).
  bool InEvent() const { return event_depth_ > 0; }

  // Sends WM_MOVE when the client area's screen position differs from the last one sent, or
  // always when `force` is set.
  void NotifyMove(bool force);
  // Sends WM_SIZE for the current state when it differs from the last one sent.
  void NotifySize(bool force);

  // Client-area top-left corner in screen pixels.
  QPoint ClientOrigin() const;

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
