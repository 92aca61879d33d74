// SPDX-License-Identifier: GPL-3.0-or-later
// The picture of the simulated programmer: the 32-pin socket from above with its notch, every
// pin with number, name and lamp, the supplies routed to pins with their volts, the DAC levels,
// the relays, the chips, the last register transfers, and a strip chart of CE, OE and the
// timing line. It paints the model it is given and nothing else.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QWidget>
#include <array>

#include "simview/sim_view_model.h"

namespace simview {

class SocketPicture final : public QWidget {
 public:
  explicit SocketPicture(QWidget* parent = nullptr);

  void SetModel(const SimViewModel* model) { model_ = model; }
  // Where the lamp of socket pin 1-32 is, and its colour when lit.
  static QPoint LampCentre(int pin);
  static const QColor kLampOn;
  QSize sizeHint() const override;

  // The part of the picture that differs between two models: what a repaint from `before` to
  // `after` must paint. During a run most of the picture stands still (the socket, the relays)
  // and only the list of transfers moves.
  static QRegion Changes(const SimViewModel& before, const SimViewModel& after);
  // The free corner below the list of transfers, where the window puts its fault switches.
  static QRect SwitchesArea();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // What never changes (socket body, pin numbers and names, headings), drawn once.
  void DrawBackground(QPainter& p) const;
  void DrawPins(QPainter& p, const QRegion& region) const;
  void DrawSupplies(QPainter& p) const;
  void DrawTransfers(QPainter& p) const;
  void DrawChart(QPainter& p) const;

  const SimViewModel* model_ = nullptr;
  QPixmap background_;
  QPixmap lamps_[2];  // a pin's lamp, off and lit
  // The list of transfers is of one fixed-width font and of Latin-1 characters only. Each
  // character is drawn once, as a cell of its glyph on the picture's background, in the list's
  // two colours (the newest line, the older ones); a repaint copies cells into one picture of
  // the list and draws that, with no text layout and no glyph blending.
  struct MonoFont {
    std::array<QImage, 2> cells;  // 256 cells side by side, in device pixels
    int cell_width = 0;           // device pixels
    int cell_height = 0;
    bool valid() const { return !cells[0].isNull(); }
  };
  void PrepareMonoFont() const;
  mutable MonoFont mono_;
  mutable QImage list_;  // the list as last composed
};

}  // namespace simview
