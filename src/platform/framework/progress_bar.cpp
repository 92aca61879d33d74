// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/progress_bar.h"

namespace win {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  setRange(lower_, upper_);
  setValue(position_);
  step_turn_.setSingleShot(true);
  QObject::connect(&step_turn_, &QTimer::timeout, this, [this] { Present(); });
}

void ProgressBar::Show(int lower, int upper, int position) {
  const bool step_forward = lower == lower_ && upper == upper_ && position > position_;
  lower_ = lower;
  upper_ = upper;
  position_ = position;
  if (step_turn_.isActive()) {
    // A step waits for its turn already; what is shown then is the program's latest.
    if (step_forward) return;
    step_turn_.stop();
  }
  if (step_forward && since_presented_.isValid()) {
    const qint64 waited = since_presented_.elapsed();
    if (waited < kStepIntervalMs) {
      step_turn_.start(static_cast<int>(kStepIntervalMs - waited));
      return;
    }
  }
  Present();
}

void ProgressBar::Present() {
  // An empty range shows an empty bar.
  const bool empty = upper_ <= lower_;
  const int minimum_shown = empty ? 0 : lower_;
  const int maximum_shown = empty ? 1 : upper_;
  const int value_shown = empty ? 0 : position_;
  if (minimum() == minimum_shown && maximum() == maximum_shown && value() == value_shown) return;
  since_presented_.start();
  // With updates held back, Qt's immediate repaint does nothing; letting them go again marks the
  // bar for the next paint.
  setUpdatesEnabled(false);
  setRange(minimum_shown, maximum_shown);
  setValue(value_shown);
  setUpdatesEnabled(true);
}

}  // namespace win
