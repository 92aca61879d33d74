// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/message_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

namespace win {

void PumpWaitingMessages() {
  // The window system's events are looked at only after a wake-up of the dispatcher; input
  // that an earlier pump of PumpWindowSystemMessages left waiting has none of its own.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
    dispatcher->wakeUp();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PumpWindowSystemMessages() {
  // Qt keeps the window system's input events queued under this flag (they are delivered
  // later, in order); everything else that has arrived, paint requests included, is handled.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace win
