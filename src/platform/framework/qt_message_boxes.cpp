#include "platform/framework/qt_message_boxes.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/framework/app.h"
#include "platform/framework/modal_loop.h"
#include "platform/framework/window_frame.h"

namespace win {
namespace {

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

int QtMessageBoxes::Show(const std::string& text, unsigned type) {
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
