// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/progress_bar.h"

namespace win {

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  setRange(lower_, upper_);
  setValue(position_);
}

void ProgressBar::Show(int lower, int upper, int position) {
  lower_ = lower;
  upper_ = upper;
  position_ = position;
  // An empty range shows an empty bar.
  const bool empty = upper <= lower;
  const int minimum_shown = empty ? 0 : lower;
  const int maximum_shown = empty ? 1 : upper;
  const int value_shown = empty ? 0 : position;
  if (minimum() == minimum_shown && maximum() == maximum_shown && value() == value_shown) return;
  // With updates held back, Qt's immediate repaint does nothing; letting them go again marks the
  // bar for the next paint.
  setUpdatesEnabled(false);
  setRange(minimum_shown, maximum_shown);
  setValue(value_shown);
  setUpdatesEnabled(true);
}

}  // namespace win
