// SPDX-License-Identifier: GPL-3.0-or-later
// What a watcher of the simulated programmer is told, from inside the port operations that
// make it happen. Everything runs on the thread of the port operations; an observer that does
// more than note the event (a window that repaints) must keep to a budget of its own, since
// every transfer of the link pays for it.
#pragma once

#include <cstdint>

namespace sim {

class SimObserver {
 public:
  // The PIC completed a transfer at virtual time `time_ns`: the register and byte it took. The
  // box's outputs, lines, relays and supplies already show its effect.
  virtual void TransferCompleted(std::uint64_t time_ns, std::uint8_t reg, std::uint8_t value) = 0;
  // Virtual time has passed. In real-time mode told once per millisecond of it, with or without
  // transfers. In instant mode, where a whole run takes a fraction of its virtual time, only
  // while no transfer completes: once per millisecond of virtual time without one (a link that
  // waits for a PIC that never answers still moves the clock; a running test tells its
  // transfers instead).
  virtual void TimePassed(std::uint64_t now_ns) = 0;

 protected:
  ~SimObserver() = default;
};

}  // namespace sim
