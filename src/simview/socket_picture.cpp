// SPDX-License-Identifier: GPL-3.0-or-later
#include "simview/socket_picture.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "box/socket_pins.h"

namespace simview {
namespace {

// The socket on the left, pins 1-16 down its left column, 17-32 up the right one, as seen
// from above, with the strip chart below it; on the right the supplies, relays, chips and the
// last transfers, and below them the room the window's fault switches sit in.
constexpr int kWidth = 690;
constexpr int kHeight = 620;
constexpr int kSocketWidth = 420;
constexpr int kBodyLeft = 104;
constexpr int kBodyRight = 264;
constexpr int kBodyTop = 44;
constexpr int kFirstRowY = 60;
constexpr int kRowPitch = 22;
// The last row stands at y 60 + 15 * 22 = 390, and the body ends 16 below it at 406, the same
// margin as between kBodyTop and the first row.
constexpr int kBodyBottom = kFirstRowY + 15 * kRowPitch + 16;
constexpr int kLampRadius = 6;
// The diameter plus three pixels for the outline and antialiased edge: 15. An odd size gives the
// box a middle pixel, so kLampBox / 2 = 7 is both the centre inside the box and the offset used
// when the lamp is placed on its pin.
constexpr int kLampBox = 2 * kLampRadius + 3;

constexpr int kInfoLeft = 432;
constexpr int kRelaysTop = 92;
constexpr int kChipsY = 170;
constexpr int kTransfersTop = 196;
constexpr int kTransferLines = static_cast<int>(kListedTransfers);
constexpr int kTransferPitch = 15;
// One line more than the listed transfers, for the count below them. The last 4 pixels take up the
// small gap DrawTransfers puts before that line.
constexpr int kTransfersBottom = kTransfersTop + 6 + (kTransferLines + 1) * kTransferPitch + 4;
constexpr int kSwitchesTop = kTransfersBottom + 6;
constexpr int kChartTop = 456;
constexpr int kChartLabelWidth = 44;
constexpr int kChartRight = kSocketWidth - 8;
constexpr int kTraceHeight = 34;

// The parts of the picture, each painted only where a repaint needs it.
const QRect kSocketArea(0, 0, kSocketWidth, kChartTop - 16);
// These areas serve twice: Changes() adds them to the region to repaint and paintEvent tests them
// to choose the drawing methods. Whatever a method draws from the model must lie within its area,
// or remains of the old picture stay on screen.
const QRect kSuppliesArea(kInfoLeft, 24, kWidth - kInfoLeft, 46);
// Runs from y 92 to 181, so it takes in the two 8255 lamps at kChipsY as well as both rows of
// relays.
const QRect kRelaysArea(kInfoLeft, kRelaysTop, kWidth - kInfoLeft, kTransfersTop - 14 - kRelaysTop);
const QRect kTransfersArea(kInfoLeft, kTransfersTop + 4, kWidth - kInfoLeft,
                           kTransfersBottom - kTransfersTop - 4);
// Starts 16 pixels above kChartTop, because the line with the last pulse widths is drawn there.
const QRect kChartArea(0, kChartTop - 16, kSocketWidth, kHeight - (kChartTop - 16));

}  // namespace

const QColor SocketPicture::kLampOn(235, 40, 30);

namespace {

const QColor kLampOff(70, 22, 20);
const QColor kVccColour(230, 140, 20);
const QColor kVppColour(150, 70, 200);
const QColor kBodyColour(52, 54, 58);
const QColor kPadColour(200, 200, 190);
const QColor kTraceColour(20, 120, 40);
const QColor kLiveOn(40, 190, 60);
const QColor kLiveOff(20, 60, 25);

// Pins run down the left and back up the right: pins 1 and 32 share row 0 (y 60), pins 16 and 17
// share row 15 (y 390). The number is not checked, so callers must pass 1 to 32.
int RowY(int pin) {
  const int row = pin <= 16 ? pin - 1 : 32 - pin;
  return kFirstRowY + row * kRowPitch;
}

bool LeftColumn(int pin) {
  return pin <= 16;
}

// The row of a pin in its column: lamp, number, name and the supply tags beyond it.
QRect PinRow(int pin) {
  // Rows are 20 high at a pitch of 22, so neighbouring rows do not overlap and a change at one pin
  // does not draw the next. The two columns meet at x 184, the middle of the body.
  const int y = RowY(pin);
  constexpr int kMiddle = (kBodyLeft + kBodyRight) / 2;
  return LeftColumn(pin) ? QRect(0, y - 10, kMiddle, 20)
                         : QRect(kMiddle, y - 10, kSocketWidth - kMiddle, 20);
}

// The widget's font, `factor` times as large, whether it is sized in points or in pixels.
QFont Scaled(const QFont& base, double factor) {
  QFont f = base;
  // Qt reports a point size of -1 for a font set in pixels, hence the second branch. There the
  // size is rounded to the nearest pixel and held at 1 or more, since Qt refuses a pixel size of
  // 0.
  if (base.pointSizeF() > 0)
    f.setPointSizeF(base.pointSizeF() * factor);
  else
    f.setPixelSize(std::max(1, static_cast<int>(base.pixelSize() * factor + 0.5)));
  return f;
}

QString Volts(double volts, int decimals) {
  return QString::number(volts, 'f', decimals) + QStringLiteral(" V");
}

// Leaves its own pen and brush set in the painter; callers choose theirs again before drawing on.
void DrawLamp(QPainter& p, QPoint centre, bool on, int radius = kLampRadius,
              const QColor& on_colour = SocketPicture::kLampOn,
              const QColor& off_colour = kLampOff) {
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(on ? on_colour : off_colour);
  p.drawEllipse(centre, radius, radius);
  if (on) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 200, 190));
    p.drawEllipse(centre + QPoint(-2, -2), 2, 2);
  }
}

}  // namespace

QPoint SocketPicture::LampCentre(int pin) {
  return {LeftColumn(pin) ? kBodyLeft + 16 : kBodyRight - 16, RowY(pin)};
}

// Compares the models field by field and adds up the areas that differ. Pins are matched by index,
// so both models must list the same pins in the same order.
QRegion SocketPicture::Changes(const SimViewModel& before, const SimViewModel& after) {
  QRegion region;
  for (std::size_t i = 0; i < after.pins.size(); ++i) {
    const PinView& a = before.pins[i];
    const PinView& b = after.pins[i];
    // Supplies are tested before the lamp because the whole row already covers the lamp. The volts
    // may be absent, and a supply that comes or goes counts as a difference too.
    if (a.vcc_volts != b.vcc_volts || a.vpp_volts != b.vpp_volts) {
      region += PinRow(b.pin);
    } else if (a.lit != b.lit) {
      // Only the lamp: during a run most lines change, and the less there is to paint again
      // the cheaper each repaint.
      region += QRect(LampCentre(b.pin) - QPoint(kLampBox / 2 + 1, kLampBox / 2 + 1),
                      QSize(kLampBox + 2, kLampBox + 2));
    }
  }
  if (before.vcc_volts != after.vcc_volts || before.vpp_volts != after.vpp_volts)
    region += kSuppliesArea;
  // A different number of relays settles the matter here, which also keeps the loop below from
  // indexing past the end of the shorter list.
  bool relays_changed = before.relays.size() != after.relays.size() ||
                        before.lower_8255_live != after.lower_8255_live ||
                        before.upper_8255_live != after.upper_8255_live;
  for (std::size_t i = 0; !relays_changed && i < after.relays.size(); ++i)
    relays_changed = before.relays[i].on != after.relays[i].on;
  if (relays_changed) region += kRelaysArea;
  // The count stands for the whole list: the entries themselves are not compared, so a model whose
  // transfers change must change its count too.
  if (before.transfer_count != after.transfer_count) region += kTransfersArea;
  // The chart moves with the clock only where a line changed in the last 20 ms.
  const bool chart_moves = !before.chart.edges.empty() || !after.chart.edges.empty() ||
                           before.chart.lines_at_start != after.chart.lines_at_start;
  if (chart_moves || before.last_ce_low_ns != after.last_ce_low_ns ||
      before.last_oe_low_ns != after.last_oe_low_ns)
    region += kChartArea;
  return region;
}

// The top edge follows from the number of listed transfers: each further line in the list takes 15
// pixels of height from the switches.
QRect SocketPicture::SwitchesArea() {
  return {kInfoLeft - 4, kSwitchesTop, kWidth - kInfoLeft + 4, kHeight - kSwitchesTop};
}

SocketPicture::SocketPicture(QWidget* parent) : QWidget(parent) {
  setFixedSize(kWidth, kHeight);
  // Everything is painted, every time: nothing of the parent shows through.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize SocketPicture::sizeHint() const {
  return {kWidth, kHeight};
}

void SocketPicture::changeEvent(QEvent* event) {
  // A null background makes the next paintEvent draw it again together with the lamps, and empty
  // cells make DrawTransfers prepare the glyphs again. Both hold colours and text of the old font
  // or palette.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
    background_ = QPixmap();
    mono_ = {};
  }
  QWidget::changeEvent(event);
}

void SocketPicture::paintEvent(QPaintEvent* event) {
  const qreal ratio = devicePixelRatioF();
  // Built on the first paint, after a font or palette change, and when the window comes to a
  // screen of another scale. The pixmap is sized in device pixels, 1035 x 930 at a ratio of 1.5,
  // while drawing goes on in the widget's own coordinates.
  if (background_.isNull() || background_.devicePixelRatio() != ratio) {
    background_ = QPixmap(QSize(kWidth, kHeight) * ratio);
    background_.setDevicePixelRatio(ratio);
    QPainter bp(&background_);
    bp.setRenderHint(QPainter::Antialiasing);
    DrawBackground(bp);
    // The pins' lamps, drawn once each way and copied onto the pins.
    for (int on = 0; on < 2; ++on) {
      QPixmap& lamp = lamps_[on];
      lamp = QPixmap(QSize(kLampBox, kLampBox) * ratio);
      lamp.setDevicePixelRatio(ratio);
      // A new pixmap's contents are undefined, and the corners around the circle must let the
      // socket body show through.
      lamp.fill(Qt::transparent);
      QPainter lp(&lamp);
      lp.setRenderHint(QPainter::Antialiasing);
      DrawLamp(lp, QPoint(kLampBox / 2, kLampBox / 2), on != 0);
    }
  }
  // During a run only a part moves (most often the list of transfers): only the parts the
  // repaint reaches are drawn again.
  const QRegion& region = event->region();
  QPainter p(this);
  p.drawPixmap(0, 0, background_);  // clipped to the region
  // Without a model the picture is the background alone; the methods below dereference model_
  // without a check of their own.
  if (!model_) return;
  p.setRenderHint(QPainter::Antialiasing);
  if (region.intersects(kSocketArea)) DrawPins(p, region);
  // One method draws both areas, so a change in either draws both; the painter's clip keeps the
  // result to the region.
  if (region.intersects(kSuppliesArea) || region.intersects(kRelaysArea)) DrawSupplies(p);
  if (region.intersects(kTransfersArea)) DrawTransfers(p);
  if (region.intersects(kChartArea)) DrawChart(p);
}

void SocketPicture::DrawBackground(QPainter& p) const {
  // Must come first and cover everything: the pixmap starts undefined, and the widget has promised
  // Qt that it paints every pixel.
  p.fillRect(rect(), palette().window());
  QFont bold = font();
  bold.setBold(true);

  p.setFont(bold);
  p.setPen(palette().windowText().color());
  p.drawText(QRect(0, 8, kSocketWidth, 20), Qt::AlignHCenter, QStringLiteral("Sockel, von oben"));

  // The body with its notch at the top, between pins 1 and 32.
  QPainterPath body;
  body.addRoundedRect(QRectF(kBodyLeft, kBodyTop, kBodyRight - kBodyLeft, kBodyBottom - kBodyTop),
                      6, 6);
  QPainterPath notch;
  const QPointF notch_centre((kBodyLeft + kBodyRight) / 2.0, kBodyTop);
  // Centred on the top edge, so only the lower half of the circle lies in the body and is cut out
  // of it, 14 pixels deep.
  notch.addEllipse(notch_centre, 14, 14);
  p.setPen(QPen(QColor(20, 20, 20), 2));
  p.setBrush(kBodyColour);
  p.drawPath(body.subtracted(notch));

  p.setFont(font());
  for (int pin = 1; pin <= 32; ++pin) {
    const int y = RowY(pin);
    const bool left = LeftColumn(pin);
    // Contact.
    p.setPen(QPen(QColor(90, 90, 80), 1));
    p.setBrush(kPadColour);
    // Sixteen wide, of which 2 pixels reach into the body, so that no gap shows between contact
    // and body.
    p.drawRect(left ? kBodyLeft - 14 : kBodyRight - 2, y - 4, 16, 8);
    // Number, inside the body beside the lamp.
    p.setPen(QColor(230, 230, 230));
    const QRect number =
        left ? QRect(kBodyLeft + 26, y - 8, 24, 16) : QRect(kBodyRight - 50, y - 8, 24, 16);
    p.drawText(number, (left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter,
               QString::number(pin));
    // The line's name outside the contact; the supply pins in the colour of a supply.
    const SocketPin& row = kSocketPins[static_cast<std::size_t>(pin - 1)];
    p.setPen(row.reg >= 0 ? palette().windowText().color() : QColor(120, 30, 30));
    const QRect name =
        left ? QRect(kBodyLeft - 50, y - 8, 32, 16) : QRect(kBodyRight + 18, y - 8, 32, 16);
    p.drawText(name, (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
               QString::fromLatin1(row.name.data(), static_cast<int>(row.name.size())));
  }
  p.setPen(QColor(150, 150, 150));
  // The origin moves to the middle of the body and turns, so the text reads upwards. Without the
  // restore, all that follows would be drawn turned as well.
  p.save();
  p.translate((kBodyLeft + kBodyRight) / 2.0, (kBodyTop + kBodyBottom) / 2.0);
  p.rotate(-90);
  p.drawText(QRect(-120, -10, 240, 20), Qt::AlignCenter, QStringLiteral("32 polig"));
  p.restore();

  p.setPen(palette().windowText().color());
  p.setFont(bold);
  p.drawText(kInfoLeft, 22, QStringLiteral("Versorgung (DAC)"));
  p.drawText(kInfoLeft, kRelaysTop, QStringLiteral("Relais"));
  p.drawText(kInfoLeft, kChipsY, QStringLiteral("8255"));
  p.drawText(kInfoLeft, kTransfersTop, QStringLiteral("Letzte Übertragungen"));
  p.drawText(8, kChartTop - 4, QStringLiteral("Die letzten 20 ms"));
  p.setFont(font());
  p.drawText(kInfoLeft, 40, QStringLiteral("VCC"));
  p.drawText(kInfoLeft, 62, QStringLiteral("VPP"));
  p.drawText(kInfoLeft, kRelaysTop + 20, QStringLiteral("VCC"));
  p.drawText(kInfoLeft, kRelaysTop + 46, QStringLiteral("VPP"));
  p.drawText(kInfoLeft + 44, kChipsY, QStringLiteral("unten"));
  p.drawText(kInfoLeft + 124, kChipsY, QStringLiteral("oben"));

  // The chart's frame and its scale: a line every 2 ms, a label every 4, the present on the
  // right.
  const int chart_left = kChartLabelWidth;
  const int chart_right = kChartRight;
  const int chart_bottom = kChartTop + 18 + 3 * kTraceHeight;
  p.setPen(QColor(160, 160, 160));
  p.setBrush(Qt::NoBrush);
  p.drawRect(chart_left, kChartTop + 14, chart_right - chart_left, 3 * kTraceHeight + 8);
  // The order must match kLines in DrawChart, which draws the traces into these bands by the same
  // index.
  const char* names[] = {"CE", "OE", "Takt"};
  for (int i = 0; i < 3; ++i) {
    // Each line on a band of its own, so that one's high level is not read as the next one's.
    if (i % 2 == 0)
      p.fillRect(chart_left + 1, kChartTop + 18 + i * kTraceHeight, chart_right - chart_left - 1,
                 kTraceHeight, QColor(232, 238, 232));
    p.setPen(palette().windowText().color());
    p.drawText(QRect(4, kChartTop + 18 + i * kTraceHeight, kChartLabelWidth - 8, kTraceHeight),
               Qt::AlignRight | Qt::AlignVCenter, QString::fromLatin1(names[i]));
  }
  for (int ms = 0; ms <= 20; ms += 2) {
    // Multiplied before it is divided, since the division is of integers: 4 ms gives 412 - 368 * 4
    // / 20 = 339, while 4 / 20 alone would be 0. At 20 ms x is 44, the left edge of the frame.
    const int x = chart_right - (chart_right - chart_left) * ms / 20;
    p.setPen(QColor(200, 200, 200));
    p.drawLine(x, kChartTop + 15, x, chart_bottom + 6);
    if (ms % 4 != 0) continue;
    p.setPen(palette().windowText().color());
    p.drawText(QRect(x - 30, chart_bottom + 8, 60, 16), Qt::AlignHCenter,
               ms == 0 ? QStringLiteral("jetzt") : QStringLiteral("-%1 ms").arg(ms));
  }
}

void SocketPicture::DrawPins(QPainter& p, const QRegion& region) const {
  const SimViewModel& m = *model_;
  for (const PinView& pin : m.pins) {
    // A region that holds just a lamp still meets the pin's row, so lamp and tags are both drawn
    // and the clip drops what lies outside.
    if (!region.intersects(PinRow(pin.pin))) continue;
    const int y = RowY(pin.pin);
    const bool left = LeftColumn(pin.pin);
    const QPixmap& lamp = lamps_[pin.lit ? 1 : 0];
    p.drawPixmap(LampCentre(pin.pin) - QPoint(kLampBox / 2, kLampBox / 2), lamp);
    // A supply routed to the pin, beyond its name.
    if (!pin.vcc_volts && !pin.vpp_volts) continue;
    // Only the volts, in the colour of the supply (the colours of VCC and VPP on the right).
    int tag_x = left ? kBodyLeft - 52 : kBodyRight + 52;
    // Draws one tag and moves tag_x outwards past it, so a pin with both supplies shows VCC next
    // to its name and VPP beyond. Both sides leave 3 pixels between tags: on the right a box 40
    // wide covers 316 to 355 and the next starts at 359, because QRect::right() is the last pixel
    // inside.
    const auto tag = [&](double volts, const QColor& colour, int decimals) {
      const QString text = Volts(volts, decimals);
      const int width = p.fontMetrics().horizontalAdvance(text) + 8;
      const QRect box(left ? tag_x - width : tag_x, y - 8, width, 16);
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      p.drawRoundedRect(box, 3, 3);
      p.setPen(Qt::white);
      p.drawText(box, Qt::AlignCenter, text);
      tag_x = left ? box.left() - 3 : box.right() + 4;
    };
    if (pin.vcc_volts) tag(*pin.vcc_volts, kVccColour, 2);
    if (pin.vpp_volts) tag(*pin.vpp_volts, kVppColour, 1);
  }
}

void SocketPicture::DrawSupplies(QPainter& p) const {
  const SimViewModel& m = *model_;
  QFont big = Scaled(font(), 1.4);
  big.setBold(true);
  p.setFont(big);
  p.setPen(kVccColour.darker(130));
  p.drawText(QRect(kInfoLeft + 40, 26, 150, 20), Qt::AlignLeft | Qt::AlignVCenter,
             Volts(m.vcc_volts, 2));
  p.setPen(kVppColour);
  p.drawText(QRect(kInfoLeft + 40, 48, 150, 20), Qt::AlignLeft | Qt::AlignVCenter,
             Volts(m.vpp_volts, 1));
  p.setFont(font());

  // Each supply's row has its own position, so the relays may come in any order in the model;
  // within a row they keep the model's order.
  int vcc_x = kInfoLeft + 40;
  int vpp_x = kInfoLeft + 40;
  for (const RelayView& r : m.relays) {
    const bool vcc = r.supply == sim::Supply::kVcc;
    // A reference, so that the step at the end of the loop moves the position of the right row.
    int& x = vcc ? vcc_x : vpp_x;
    const int y = kRelaysTop + (vcc ? 16 : 42);
    DrawLamp(p, QPoint(x + 5, y - 4), r.on, 5);
    p.setPen(palette().windowText().color());
    p.drawText(QRect(x - 6, y + 2, 24, 14), Qt::AlignHCenter, QString::number(r.pin));
    x += 27;
  }
  DrawLamp(p, QPoint(kInfoLeft + 104, kChipsY - 4), m.lower_8255_live, 5, kLiveOn, kLiveOff);
  DrawLamp(p, QPoint(kInfoLeft + 172, kChipsY - 4), m.upper_8255_live, 5, kLiveOn, kLiveOff);
}

void SocketPicture::PrepareMonoFont() const {
  QFont mono = Scaled(font(), 0.95);
  mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
  mono.setStyleHint(QFont::Monospace);
  const QFontMetricsF metrics(mono);
  const qreal ratio = devicePixelRatioF();
  // Whole device pixels a cell, so that a cell is copied as it was drawn.
  mono_.cell_width = std::max(1, qCeil(metrics.horizontalAdvance(QLatin1Char('0')) * ratio));
  mono_.cell_height = qCeil(kTransferPitch * ratio);
  const qreal cell = mono_.cell_width / ratio;
  // Centres ascent and descent in the line: an ascent of 11 and a descent of 3 give (15 + 11 - 3)
  // / 2 = 11.5, rounded to 12.
  const qreal baseline = qRound((kTransferPitch + metrics.ascent() - metrics.descent()) / 2);
  const QColor colours[2] = {palette().windowText().color(), QColor(100, 100, 100)};
  for (std::size_t k = 0; k < mono_.cells.size(); ++k) {
    QImage& cells = mono_.cells[k];
    // There is a cell for every code from 0 to 255, so a character's code is its index. Those
    // below the space stay plain background. The format must be that of list_, because pixels are
    // copied between them as raw bytes.
    cells = QImage(mono_.cell_width * 256, mono_.cell_height, QImage::Format_RGB32);
    cells.setDevicePixelRatio(ratio);
    cells.fill(palette().window().color());
    QPainter cp(&cells);
    cp.setFont(mono);
    cp.setPen(colours[k]);
    for (int c = ' '; c < 256; ++c)
      cp.drawText(QPointF(c * cell, baseline), QString(QChar(static_cast<char16_t>(c))));
  }
}

void SocketPicture::DrawTransfers(QPainter& p) const {
  const SimViewModel& m = *model_;
  if (!mono_.valid()) PrepareMonoFont();
  // A transfer line takes 24 characters as long as its time fits in 11, which leaves room to
  // spare.
  constexpr int kColumns = 32;
  constexpr int kLines = kTransferLines + 1;
  const int w = mono_.cell_width;
  const int h = mono_.cell_height;
  // The list: the transfers, a gap of two pixels, the count.
  const qreal ratio = mono_.cells[0].devicePixelRatio();
  const int gap = qRound(2 * ratio);
  if (list_.isNull() || list_.devicePixelRatio() != ratio) {
    list_ = QImage(w * kColumns, h * kLines + gap, QImage::Format_RGB32);
    list_.setDevicePixelRatio(ratio);
  }
  list_.fill(palette().window().color());
  // A line of Latin-1 text, as snprintf wrote it, `length` characters, cell by cell.
  const auto put = [&](const char* text, int length, int line, int colour) {
    const QImage& cells = mono_.cells[static_cast<std::size_t>(colour)];
    // snprintf returns a negative number on failure and the full length even when it had to cut
    // the text. The clamp turns the first into nothing drawn and holds the second to the width of
    // the picture, well inside the buffer.
    const int n = std::clamp(length, 0, kColumns);
    const int top = line * h + (line == kLines - 1 ? gap : 0);
    // RGB32 has four bytes to a pixel.
    const std::size_t bytes = static_cast<std::size_t>(w) * 4;
    for (int row = 0; row < h; ++row) {
      uchar* to = list_.scanLine(top + row);
      const uchar* from = cells.constScanLine(row);
      // The cells lie side by side, so each pixel row of a character is one contiguous run. The
      // code goes through unsigned char because the Ü, 0xDC, would be a negative index where char
      // is signed.
      for (int c = 0; c < n; ++c)
        std::memcpy(to + static_cast<std::size_t>(c) * bytes,
                    from + static_cast<std::size_t>(static_cast<unsigned char>(text[c])) * bytes,
                    bytes);
    }
  };
  char line[64];
  for (std::size_t i = 0; i < m.transfers.size(); ++i) {
    const TransferRecord& t = m.transfers[i];
    // put receives just the buffer's address and reads the text after snprintf, its other
    // argument, has filled it. Entry 0 is the newest and gets the first colour. The index is used
    // as the line number, so the model may hold at most kTransferLines transfers.
    put(line,
        std::snprintf(line, sizeof line, "%11.3f ms  R%-2u 0x%02X",
                      static_cast<double>(t.time_ns) / 1e6, static_cast<unsigned>(t.reg),
                      static_cast<unsigned>(t.value)),
        static_cast<int>(i), i == 0 ? 0 : 1);
  }
  // The literal is split after \xDC because a hex escape takes in every hex digit that follows,
  // and the "be" of the word would be read as part of it.
  put(line,
      std::snprintf(line, sizeof line,
                    "%llu \xDC"
                    "bertragungen",
                    static_cast<unsigned long long>(m.transfer_count)),
      kLines - 1, 1);
  p.drawImage(QPointF(kInfoLeft, kTransfersTop + 6), list_);
}

void SocketPicture::DrawChart(QPainter& p) const {
  const SimViewModel& m = *model_;
  const int left = kChartLabelWidth;
  const int right = kChartRight;
  // Turns an age into an x position: 0 is the right edge at 412, half the span 228, the full span
  // 44. Anything older is held at the left edge, so no trace leaves the frame.
  const auto x_of = [&](std::uint64_t age_ns) {
    const double age = static_cast<double>(std::min(age_ns, kChartSpanNs));
    return right - (right - left) * (age / static_cast<double>(kChartSpanNs));
  };
  constexpr std::uint8_t kLines[] = {reg::kCE, reg::kOE, reg::kTimingLine};
  p.setPen(QPen(kTraceColour, 1.5));
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 3; ++i) {
    // Leaves 6 pixels free above and below in each band: the first one begins at y 474, with high
    // at 480 and low at 502.
    const int high = kChartTop + 18 + i * kTraceHeight + 6;
    const int low = high + kTraceHeight - 12;
    // The steps are drawn from left to right, so they must come oldest first, and there must be at
    // least one, since front() and back() are read unchecked.
    const std::vector<ChartStep> steps = m.Trace(kLines[i]);
    QPainterPath path;
    path.moveTo(x_of(steps.front().age_ns), steps.front().high ? high : low);
    for (std::size_t k = 1; k < steps.size(); ++k) {
      const double x = x_of(steps[k].age_ns);
      // Keeps the previous level up to the moment of the change, then goes straight up or down to
      // the new one, which gives square edges instead of slopes.
      path.lineTo(x, steps[k - 1].high ? high : low);
      path.lineTo(x, steps[k].high ? high : low);
    }
    // The newest level holds until the present; a line without any change becomes one flat stroke.
    path.lineTo(right, steps.back().high ? high : low);
    p.drawPath(path);
  }
  p.setPen(palette().windowText().color());
  const QString pulses = QStringLiteral("Letzter Low-Puls  CE: %1   OE: %2")
                             .arg(QString::fromStdString(PulseWidthText(m.last_ce_low_ns)),
                                  QString::fromStdString(PulseWidthText(m.last_oe_low_ns)));
  // Right-aligned on the same strip as the chart's heading, which the background draws from the
  // left.
  p.drawText(QRect(left, kChartTop - 16, right - left, 16), Qt::AlignRight | Qt::AlignVCenter,
             pulses);
}

}  // namespace simview
