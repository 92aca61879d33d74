#include "simview/socket_picture.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cstdio>

#include "box/socket_pins.h"

namespace simview {
namespace {

// The socket: pins 1-16 down the left column, 17-32 up the right one, as seen from above.
constexpr int kWidth = 640;
constexpr int kHeight = 620;
constexpr int kBodyLeft = 110;
constexpr int kBodyRight = 290;
constexpr int kBodyTop = 44;
constexpr int kFirstRowY = 60;
constexpr int kRowPitch = 22;
constexpr int kBodyBottom = kFirstRowY + 15 * kRowPitch + 16;
constexpr int kLampRadius = 6;

constexpr int kInfoLeft = 425;
constexpr int kChartTop = 456;
constexpr int kChartLabelWidth = 48;
constexpr int kTraceHeight = 34;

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

int RowY(int pin) {
  const int row = pin <= 16 ? pin - 1 : 32 - pin;
  return kFirstRowY + row * kRowPitch;
}

bool LeftColumn(int pin) {
  return pin <= 16;
}

// The widget's font, `factor` times as large, whether it is sized in points or in pixels.
QFont Scaled(const QFont& base, double factor) {
  QFont f = base;
  if (base.pointSizeF() > 0)
    f.setPointSizeF(base.pointSizeF() * factor);
  else
    f.setPixelSize(std::max(1, static_cast<int>(base.pixelSize() * factor + 0.5)));
  return f;
}

QString Volts(double volts, int decimals) {
  return QString::number(volts, 'f', decimals) + QStringLiteral(" V");
}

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

QRegion SocketPicture::Changes(const SimViewModel& before, const SimViewModel& after) {
  QRegion region;
  for (std::size_t i = 0; i < after.pins.size(); ++i) {
    const PinView& a = before.pins[i];
    const PinView& b = after.pins[i];
    if (a.lit != b.lit || a.vcc_volts != b.vcc_volts || a.vpp_volts != b.vpp_volts) {
      // The whole row of its column: lamp, name and the supply tags beyond it.
      const int y = RowY(b.pin);
      region += LeftColumn(b.pin) ? QRect(0, y - 10, (kBodyLeft + kBodyRight) / 2, 20)
                                  : QRect((kBodyLeft + kBodyRight) / 2, y - 10,
                                          kInfoLeft - (kBodyLeft + kBodyRight) / 2, 20);
    }
  }
  if (before.vcc_volts != after.vcc_volts || before.vpp_volts != after.vpp_volts)
    region += QRect(kInfoLeft, 24, kWidth - kInfoLeft, 46);
  bool relays_changed = before.relays.size() != after.relays.size() ||
                        before.lower_8255_live != after.lower_8255_live ||
                        before.upper_8255_live != after.upper_8255_live;
  for (std::size_t i = 0; !relays_changed && i < after.relays.size(); ++i)
    relays_changed = before.relays[i].on != after.relays[i].on;
  if (relays_changed) region += QRect(kInfoLeft, 108, kWidth - kInfoLeft, 92);
  if (before.transfer_count != after.transfer_count)
    region += QRect(kInfoLeft, 230, kWidth - kInfoLeft, kChartTop - 16 - 230);
  // The chart moves with the clock only where a line changed in the last 20 ms.
  const bool chart_moves = !before.chart.edges.empty() || !after.chart.edges.empty() ||
                           before.chart.lines_at_start != after.chart.lines_at_start;
  if (chart_moves || before.last_ce_low_us != after.last_ce_low_us)
    region += QRect(0, kChartTop - 16, kWidth, kHeight - (kChartTop - 16));
  return region;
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
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
    background_ = QPixmap();
  QWidget::changeEvent(event);
}

void SocketPicture::paintEvent(QPaintEvent*) {
  const qreal ratio = devicePixelRatioF();
  if (background_.isNull() || background_.devicePixelRatio() != ratio) {
    background_ = QPixmap(QSize(kWidth, kHeight) * ratio);
    background_.setDevicePixelRatio(ratio);
    QPainter bp(&background_);
    bp.setRenderHint(QPainter::Antialiasing);
    DrawBackground(bp);
  }
  QPainter p(this);
  p.drawPixmap(0, 0, background_);
  if (!model_) return;
  p.setRenderHint(QPainter::Antialiasing);
  DrawPins(p);
  DrawSupplies(p);
  DrawTransfers(p);
  DrawChart(p);
}

void SocketPicture::DrawBackground(QPainter& p) const {
  p.fillRect(rect(), palette().window());
  QFont bold = font();
  bold.setBold(true);

  p.setFont(bold);
  p.setPen(palette().windowText().color());
  p.drawText(QRect(0, 8, kInfoLeft - 10, 20), Qt::AlignHCenter, QStringLiteral("Sockel, von oben"));

  // The body with its notch at the top, between pins 1 and 32.
  QPainterPath body;
  body.addRoundedRect(QRectF(kBodyLeft, kBodyTop, kBodyRight - kBodyLeft, kBodyBottom - kBodyTop),
                      6, 6);
  QPainterPath notch;
  const QPointF notch_centre((kBodyLeft + kBodyRight) / 2.0, kBodyTop);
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
        left ? QRect(kBodyLeft - 56, y - 8, 38, 16) : QRect(kBodyRight + 18, y - 8, 38, 16);
    p.drawText(name, (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
               QString::fromLatin1(row.name.data(), static_cast<int>(row.name.size())));
  }
  p.setPen(QColor(150, 150, 150));
  p.save();
  p.translate((kBodyLeft + kBodyRight) / 2.0, (kBodyTop + kBodyBottom) / 2.0);
  p.rotate(-90);
  p.drawText(QRect(-120, -10, 240, 20), Qt::AlignCenter, QStringLiteral("32 polig"));
  p.restore();

  p.setPen(palette().windowText().color());
  p.setFont(bold);
  p.drawText(kInfoLeft, 22, QStringLiteral("Versorgung (DAC)"));
  p.drawText(kInfoLeft, 104, QStringLiteral("Relais"));
  p.drawText(kInfoLeft, 176, QStringLiteral("8255"));
  p.drawText(kInfoLeft, 226, QStringLiteral("Letzte Übertragungen"));
  p.drawText(8, kChartTop - 4, QStringLiteral("Die letzten 20 ms"));
  p.setFont(font());
  p.drawText(kInfoLeft, 40, QStringLiteral("VCC"));
  p.drawText(kInfoLeft, 62, QStringLiteral("VPP"));
  p.drawText(kInfoLeft, 124, QStringLiteral("VCC"));
  p.drawText(kInfoLeft, 150, QStringLiteral("VPP"));
  p.drawText(kInfoLeft, 196, QStringLiteral("unten"));
  p.drawText(kInfoLeft + 100, 196, QStringLiteral("oben"));

  // The chart's frame and its scale: one tick every 2 ms, the present on the right.
  const int chart_left = kChartLabelWidth;
  const int chart_right = kWidth - 10;
  const int chart_bottom = kChartTop + 18 + 3 * kTraceHeight;
  p.setPen(QColor(160, 160, 160));
  p.setBrush(Qt::NoBrush);
  p.drawRect(chart_left, kChartTop + 14, chart_right - chart_left, 3 * kTraceHeight + 8);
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
    const int x = chart_right - (chart_right - chart_left) * ms / 20;
    p.setPen(QColor(200, 200, 200));
    p.drawLine(x, kChartTop + 15, x, chart_bottom + 6);
    p.setPen(palette().windowText().color());
    p.drawText(QRect(x - 30, chart_bottom + 8, 60, 16), Qt::AlignHCenter,
               ms == 0 ? QStringLiteral("jetzt") : QStringLiteral("-%1 ms").arg(ms));
  }
}

void SocketPicture::DrawPins(QPainter& p) const {
  const SimViewModel& m = *model_;
  for (const PinView& pin : m.pins) {
    const int y = RowY(pin.pin);
    const bool left = LeftColumn(pin.pin);
    DrawLamp(p, LampCentre(pin.pin), pin.lit);
    // A supply routed to the pin, beyond its name.
    if (!pin.vcc_volts && !pin.vpp_volts) continue;
    int tag_x = left ? kBodyLeft - 60 : kBodyRight + 58;
    const auto tag = [&](const char* supply, double volts, const QColor& colour, int decimals) {
      const QString text = QString::fromLatin1(supply) + QLatin1Char(' ') + Volts(volts, decimals);
      const int width = p.fontMetrics().horizontalAdvance(text) + 8;
      const QRect box(left ? tag_x - width : tag_x, y - 8, width, 16);
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      p.drawRoundedRect(box, 3, 3);
      p.setPen(Qt::white);
      p.drawText(box, Qt::AlignCenter, text);
      tag_x = left ? box.left() - 3 : box.right() + 4;
    };
    if (pin.vcc_volts) tag("VCC", *pin.vcc_volts, kVccColour, 2);
    if (pin.vpp_volts) tag("VPP", *pin.vpp_volts, kVppColour, 1);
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

  int vcc_x = kInfoLeft + 40;
  int vpp_x = kInfoLeft + 40;
  for (const RelayView& r : m.relays) {
    const bool vcc = r.supply == sim::Supply::kVcc;
    int& x = vcc ? vcc_x : vpp_x;
    const int y = vcc ? 120 : 146;
    DrawLamp(p, QPoint(x + 5, y - 4), r.on, 5);
    p.setPen(palette().windowText().color());
    p.drawText(QRect(x - 6, y + 2, 24, 14), Qt::AlignHCenter, QString::number(r.pin));
    x += 27;
  }
  DrawLamp(p, QPoint(kInfoLeft + 70, 192), m.lower_8255_live, 5, kLiveOn, kLiveOff);
  DrawLamp(p, QPoint(kInfoLeft + 160, 192), m.upper_8255_live, 5, kLiveOn, kLiveOff);
}

void SocketPicture::DrawTransfers(QPainter& p) const {
  const SimViewModel& m = *model_;
  QFont mono = Scaled(font(), 0.95);
  mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
  mono.setStyleHint(QFont::Monospace);
  p.setFont(mono);
  int y = 232;
  char line[64];
  for (std::size_t i = 0; i < m.transfers.size(); ++i) {
    const TransferRecord& t = m.transfers[i];
    std::snprintf(line, sizeof line, "%11.3f ms  R%-2u 0x%02X",
                  static_cast<double>(t.time_ns) / 1e6, static_cast<unsigned>(t.reg),
                  static_cast<unsigned>(t.value));
    p.setPen(i == 0 ? palette().windowText().color() : QColor(100, 100, 100));
    p.drawText(QRect(kInfoLeft, y, kWidth - kInfoLeft, 15), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromLatin1(line));
    y += 15;
  }
  p.setPen(QColor(100, 100, 100));
  p.drawText(QRect(kInfoLeft, y + 2, kWidth - kInfoLeft, 15), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("%1 Übertragungen").arg(m.transfer_count));
  p.setFont(font());
}

void SocketPicture::DrawChart(QPainter& p) const {
  const SimViewModel& m = *model_;
  const int left = kChartLabelWidth;
  const int right = kWidth - 10;
  const double span = static_cast<double>(kChartSpanNs);
  const std::uint64_t window_start = m.now_ns > kChartSpanNs ? m.now_ns - kChartSpanNs : 0;
  const auto x_of = [&](std::uint64_t t) {
    const double age = static_cast<double>(m.now_ns - std::max(t, window_start));
    return right - (right - left) * (age / span);
  };
  constexpr std::uint8_t kLines[] = {reg::kCE, reg::kOE, reg::kTimingLine};
  p.setPen(QPen(kTraceColour, 1.5));
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 3; ++i) {
    const int high = kChartTop + 18 + i * kTraceHeight + 6;
    const int low = high + kTraceHeight - 12;
    QPainterPath path;
    bool level = (m.chart.lines_at_start & kLines[i]) != 0;
    double x = x_of(m.chart.start_ns);
    path.moveTo(x, level ? high : low);
    for (const StrobeEdge& e : m.chart.edges) {
      const bool next = (e.lines & kLines[i]) != 0;
      if (next == level) continue;
      x = x_of(e.time_ns);
      path.lineTo(x, level ? high : low);
      path.lineTo(x, next ? high : low);
      level = next;
    }
    path.lineTo(right, level ? high : low);
    p.drawPath(path);
  }
  p.setPen(palette().windowText().color());
  const QString pulse =
      m.last_ce_low_us
          ? QStringLiteral("Letzter CE-Low-Puls: %1 µs").arg(*m.last_ce_low_us, 0, 'f', 1)
          : QStringLiteral("Letzter CE-Low-Puls: -");
  p.drawText(QRect(left, kChartTop - 16, right - left, 16), Qt::AlignRight | Qt::AlignVCenter,
             pulse);
}

}  // namespace simview
