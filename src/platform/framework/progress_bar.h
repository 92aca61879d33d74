// SPDX-License-Identifier: GPL-3.0-or-later
// The progress bar of a dialog template, as the framework builds it: a Qt progress bar that keeps
// the range and position the program gave it, as a Windows progress bar does (Qt would reset a
// bar whose position leaves a new range, and turns an empty range into a busy indicator), and
// that is repainted with the next events the program lets through, never at once.
//
// Qt's bar repaints itself at once whenever its value moves far enough to show; a run that moves
// its bar fifty times would paint it fifty times out of turn. Here a change only marks the bar
// for the next paint, which the run's next look at its events makes.
//
// A bar that moves on faster than the eye follows is shown at most 30 times a second: a step
// forward within 1/30 s of the last one shown waits for its turn, and the position the program
// holds then is shown. On the instant simulator a whole run takes a tenth of a second, and its
// fifty steps would otherwise cost fifty paints nobody sees. A new range and a step back (the
// bar back at the start after a run) are shown with the next events, as before: they come
// once, and what follows them (a report) should not meet the old bar.
#pragma once

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

namespace win {

class ProgressBar final : public QProgressBar {
 public:
  // The least time between two steps forward that are shown.
  static constexpr int kStepIntervalMs = 1000 / 30;

  explicit ProgressBar(QWidget* parent = nullptr);

  // Takes the range and position (the position already held inside the range) and shows them.
  void Show(int lower, int upper, int position);

  int lower() const { return lower_; }
  int upper() const { return upper_; }
  int position() const { return position_; }

 private:
  // Marks the bar for the next paint with the range and position the program holds now.
  void Present();

  int lower_ = 0;
  int upper_ = 100;
  int position_ = 0;
  QElapsedTimer since_presented_;
  QTimer step_turn_;  // a step forward waiting for its turn
};

}  // namespace win
