// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/qt_message_boxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QTextEdit>
#include <algorithm>

#include "platform/framework/app.h"
#include "platform/framework/modal_loop.h"
#include "platform/framework/window_frame.h"

namespace win {
namespace {

// The width of the details area, in average characters.
constexpr int kDetailsColumns = 72;
// Beside its text, a caption bar holds the window's icon and up to three buttons, and a margin
// at each end.
constexpr int kCaptionButtonsAndMargins = 4 * 22 + 2 * 12;

QMessageBox::Icon IconOf(unsigned type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONHAND:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

int CaptionWidth(const QWidget& box) {
  // The caption bar's text is bold.
  QFont bold = box.font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + kCaptionButtonsAndMargins;
}

namespace {

// Whether the box's text makes it wider than its caption can need anyway: then the caption is
// not measured, which would load the bold face, a font file of its own, on the way to the
// start-up warning. Bold runs 8 to 15 per cent wider than the regular face in the desktop's
// fonts; the caption is taken to need at most a third more than in the text's font. A text
// is wrapped at no less than half the screen's width or 500 pixels, whichever is less, and
// the box is as wide as its longest line until then.
bool TextOutrunsCaption(const QMessageBox& box) {
  constexpr int kLabelSlackPx = 8;
  constexpr int kWrapLimitPx = 500;
  const auto* label = box.findChild<const QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (!label) return false;
  const QFontMetrics metrics(label->font());
  const int caption_bound =
      metrics.horizontalAdvance(box.windowTitle()) * 4 / 3 + kCaptionButtonsAndMargins;
  int longest = 0;
  for (const QString& line : box.text().split(QLatin1Char('\n')))
    longest = std::max(longest, metrics.horizontalAdvance(line));
  int wrap_width = kWrapLimitPx;
  for (const QScreen* screen : QGuiApplication::screens())
    wrap_width = std::min(wrap_width, screen->availableGeometry().width() / 2);
  return longest >= caption_bound + kLabelSlackPx && caption_bound <= wrap_width;
}

}  // namespace

int QtMessageBoxes::Show(const std::string& text, unsigned type) {
  return ShowBox(text, type, {});
}

int QtMessageBoxes::ShowWithDetails(const std::string& text, unsigned type,
                                    const std::string& details) {
  return ShowBox(text, type, details);
}

int QtMessageBoxes::ShowBox(const std::string& text, unsigned type, const std::string& details) {
  // A quit request ends every modal loop as soon as it starts; the box would only flash.
  if (QuitRequested()) return 0;
  // Owned by the dialog that is open over the main window (a refused entry of the
  // preferences), else by the main window while it is shown, and transient for its owner; before
  // the main window is shown (the messages of the start-up) a box has no owner, and is transient
  // for nothing.
  QWidget* owner = QApplication::activeModalWidget();
  if (!owner || !owner->isVisible()) {
    CWnd* main = AfxGetMainWnd();
    owner = main && main->widget() && main->widget()->isVisible() ? main->widget() : nullptr;
  }
  const Qt::WindowFlags flags = (owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint |
                                Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowCloseButtonHint;
  QMessageBox box(IconOf(type), QString::fromStdString(AfxGetAppName()),
                  QString::fromStdString(text), QMessageBox::Ok, owner, flags);
  box.winId();
  WindowDecorations decorations;
  decorations.border = decorations.title = decorations.system_menu = decorations.close = true;
  RequestDecorations(box, decorations);
  box.setTextFormat(Qt::PlainText);
  // The box lays itself out anew when it gets its details, so they come before the spacer.
  // The area is made wide enough for a command line to copy, which a box sized for a short
  // message would wrap.
  if (!details.empty()) {
    box.setDetailedText(QString::fromStdString(details));
    if (auto* area = box.findChild<QTextEdit*>())
      area->setMinimumWidth(QFontMetrics(area->font()).averageCharWidth() * kDetailsColumns);
  }
  // As the system's boxes are, a box with a short text is made wide enough for its caption,
  // so that the window manager need not cut the program's name.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()); grid && !TextOutrunsCaption(box))
    grid->addItem(new QSpacerItem(CaptionWidth(box), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  int result = kQuitLoopResult;
  {
    ModalLoopScope loop(box);
    result = box.exec();
  }
  return result == kQuitLoopResult || QuitRequested() ? 0 : IDOK;
}

void QtMessageBoxes::Beep(unsigned) {
  QApplication::beep();
}

}  // namespace win
