// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/paint.h"

#include <QPainter>
#include <QWidget>

#include "platform/framework/dialog_window.h"
#include "platform/framework/icon.h"

namespace win {

// Carries icon and background drawing to the QPainter of a dialog's paint event. CPaintDC's
// constructor borrows the painter and widget from the DialogWindow; without a painter the CDC
// methods draw nothing.
struct CDC::Painter {
  QPainter* painter = nullptr;  // the paint event's painter, or null: drawing goes nowhere
  QWidget* widget = nullptr;
};

CDC::CDC() : painter_(std::make_unique<Painter>()) {}

CDC::~CDC() = default;

bool CDC::DrawIcon(int x, int y, HICON icon) {
  if (!icon) return false;
  // Having no painter still counts as success; only a null icon returns false.
  if (painter_->painter) painter_->painter->drawPixmap(x, y, icon->pixmap());
  return true;
}

void CDC::EraseBackground(const RECT& rect) {
  if (!painter_->painter || !painter_->widget) return;
  painter_->painter->fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()),
                              painter_->widget->palette().window());
}

CPaintDC::CPaintDC(CWnd* window) : window_(window) {
  if (!window_) return;
  // A null widget or one of another type fails the cast, leaving both pointers null.
  if (auto* dialog_window = dynamic_cast<DialogWindow*>(window_->widget())) {
    painter_->painter = dialog_window->painter();
    painter_->widget = dialog_window;
  }
}

CPaintDC::~CPaintDC() = default;

}  // namespace win
