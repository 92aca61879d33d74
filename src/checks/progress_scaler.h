// SPDX-License-Identifier: GPL-3.0-or-later
// The progress scaler: maps any number of work steps onto a progress bar of at most 50
// positions. Pure arithmetic; a runner of the tests turns its answers into what it shows (the
// panel: the bar's messages, and the only message pump of a run, in ui/run_bracket.cpp).
//
//   scaler.Prepare(100000);   // range 0-50, a tick every 2000 steps
//   if (scaler.CountStep()) { pump; bar.SetPos(scaler.NextTick()); }
#pragma once

#include <cstdint>

struct ProgressScaler {
  // The most positions the bar gets.
  static constexpr std::uint32_t kMaxPositions = 50;

  // How many steps make one position of the bar; at least 1 after Prepare.
  std::uint32_t StepsPerTick = 0;
  // Steps counted since the last tick, 0 to StepsPerTick - 1 between steps.
  std::int32_t StepCount = 0;
  // The bar position last set by a tick.
  std::int32_t TickPosition = 0;

  // Prepares a run of `total` steps and returns the upper bound of the bar's range (the lower
  // is 0): 50 with a tick every total / 50 steps (the remainder dropped) when `total` is above
  // 50, else `total` with a tick on every step. The bar's position is the caller's.
  std::uint32_t Prepare(std::uint32_t total) {
    std::uint32_t upper = 0;
    if (total > kMaxPositions) {
      upper = kMaxPositions;
      StepsPerTick = total / kMaxPositions;
    } else {
      upper = total;
      StepsPerTick = 1;
    }
    StepCount = 0;
    TickPosition = 0;
    return upper;
  }

  // One step done: true when it completes a tick. The count must then be taken on with
  // NextTick, after whatever the tick does first.
  bool CountStep() {
    ++StepCount;
    return static_cast<std::uint32_t>(StepCount) == StepsPerTick;
  }

  // The tick's bar position; the step count starts again.
  std::int32_t NextTick() {
    ++TickPosition;
    StepCount = 0;
    return TickPosition;
  }
};
