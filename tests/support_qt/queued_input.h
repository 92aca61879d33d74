// SPDX-License-Identifier: GPL-3.0-or-later
// Input queued the way a display delivers it: into the window system's own event queue, where
// a pump that leaves user input waiting, or a modal window, keeps it from the widgets it is
// meant for. Needs Qt's private GUI module (Qt6::GuiPrivate).
#pragma once

#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

#include <QPointF>
#include <QWidget>
#include <QWindow>

// A press and a release on the middle of `widget`, queued and not yet delivered.
inline void QueueClick(QWidget* widget) {
  QWindow* window = widget->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  const QPointF local = widget->mapTo(widget->window(), widget->rect().center());
  const QPointF global = window->mapToGlobal(local.toPoint());
  QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
      window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
  QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
      window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}
