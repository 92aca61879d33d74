#include "platform/framework/message_pump.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace win {

void PumpWaitingMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PumpWindowSystemMessages() {
  // Qt keeps the window system's input events queued under this flag (they are delivered
  // later, in order); everything else that has arrived, paint requests included, is handled.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace win
