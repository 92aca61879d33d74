#include "platform/framework/qt_message_boxes.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/framework/app.h"
#include "platform/framework/modal_loop.h"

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
  QMessageBox box(IconOf(type), QString::fromStdString(AfxGetAppName()),
                  QString::fromStdString(text), QMessageBox::Ok);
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
