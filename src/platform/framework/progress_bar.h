// SPDX-License-Identifier: GPL-3.0-or-later
// The progress bar of a dialog template, as the framework builds it: a Qt progress bar that keeps
// the range and position the program gave it, as a Windows progress bar does (Qt would reset a
// bar whose position leaves a new range, and turns an empty range into a busy indicator), and
// that is repainted with the next events the program lets through, never at once.
//
// Qt's bar repaints itself at once whenever its value moves far enough to show; a run that moves
// its bar fifty times would paint it fifty times out of turn. Here a change only marks the bar
// for the next paint, which the run's next look at its events makes.
#pragma once

#include <QProgressBar>

namespace win {

class ProgressBar final : public QProgressBar {
 public:
  explicit ProgressBar(QWidget* parent = nullptr);

  // Takes the range and position (the position already held inside the range) and shows them.
  void Show(int lower, int upper, int position);

  int lower() const { return lower_; }
  int upper() const { return upper_; }
  int position() const { return position_; }

 private:
  int lower_ = 0;
  int upper_ = 100;
  int position_ = 0;
};

}  // namespace win
