// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/message_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <map>

namespace win {
namespace {

// Paints the four message-box icons from plain QPainter shapes and hands them out as QIcons.
// ClassicMessageBoxIcon turns other kinds away, then looks in its map and calls Draw only at the
// first request for a kind. The shape coordinates are written for this 32-pixel square and do not
// scale with it.
constexpr int kSize = 32;

QPixmap Draw(QStyle::StandardPixmap which) {
  QPixmap pixmap(kSize, kSize);
  // A new pixmap's contents are undefined, so the corners around the shape must be cleared.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // Spans 2.5 to 29.5, centred on 16: at its extremes the 1-pixel outline covers one whole pixel,
  // 2 to 3, instead of blurring over two.
  const QRectF disc(2.5, 2.5, 27, 27);
  switch (which) {
    case QStyle::SP_MessageBoxInformation:
      // A white disc with a blue "i".
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(Qt::white);
      p.drawEllipse(disc);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0xC0));
      p.drawEllipse(QRectF(13.5, 6.5, 5, 5));
      p.drawRect(QRectF(13.5, 13.5, 5, 12));
      break;
    case QStyle::SP_MessageBoxWarning: {
      // A yellow triangle with a black "!".
      const QPolygonF triangle({QPointF(16, 2.5), QPointF(30, 29.5), QPointF(2, 29.5)});
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(QColor(0xFF, 0xFF, 0));
      p.drawPolygon(triangle);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::black);
      p.drawRect(QRectF(14.5, 10.5, 3, 11));
      p.drawRect(QRectF(14.5, 23.5, 3, 3));
      break;
    }
    case QStyle::SP_MessageBoxCritical:
      // A red disc with a white cross.
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(QColor(0xFF, 0, 0));
      p.drawEllipse(disc);
      p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::SquareCap));
      p.drawLine(QPointF(11, 11), QPointF(21, 21));
      p.drawLine(QPointF(21, 11), QPointF(11, 21));
      break;
    case QStyle::SP_MessageBoxQuestion: {
      // A white disc with a blue "?".
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(Qt::white);
      p.drawEllipse(disc);
      QPainterPath hook;
      hook.moveTo(11.5, 12);
      hook.cubicTo(11.5, 5.5, 20.5, 5.5, 20.5, 11.5);
      hook.cubicTo(20.5, 15.5, 16, 15.5, 16, 20);
      // The flat cap ends the stem at y = 20, 2.5 above the dot; its width, 16 ± 1.75, matches the
      // dot's 14.25 to 17.75.
      p.setPen(QPen(QColor(0, 0, 0xC0), 3.5, Qt::SolidLine, Qt::FlatCap));
      p.setBrush(Qt::NoBrush);
      p.drawPath(hook);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0xC0));
      p.drawRect(QRectF(14.25, 22.5, 3.5, 3.5));
      break;
    }
    default:
      break;
  }
  return pixmap;
}

}  // namespace

QIcon ClassicMessageBoxIcon(QStyle::StandardPixmap which) {
  switch (which) {
    case QStyle::SP_MessageBoxInformation:
    case QStyle::SP_MessageBoxWarning:
    case QStyle::SP_MessageBoxCritical:
    case QStyle::SP_MessageBoxQuestion:
      break;
    // Draw would give a blank pixmap here, not a null icon.
    default:
      return {};
  }
  // Filled without a lock, so calls must come from one thread.
  static std::map<QStyle::StandardPixmap, QIcon> drawn;
  auto it = drawn.find(which);
  if (it == drawn.end()) it = drawn.emplace(which, QIcon(Draw(which))).first;
  return it->second;
}

}  // namespace win
