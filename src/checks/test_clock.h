// SPDX-License-Identifier: GPL-3.0-or-later
// How long a test took, read at its start and its end only: nothing between the transfers.
#pragma once

#include <chrono>

namespace checks {

class TestClock {
 public:
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace checks
