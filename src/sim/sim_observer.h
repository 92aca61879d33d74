// SPDX-License-Identifier: GPL-3.0-or-later
// What a watcher of the simulated programmer is told, from inside the port operations that
// make it happen. Everything runs on the thread of the port operations, and every transfer of
// the link pays for what a watcher does there: so a watcher says what it wants to hear of, and
// hears of nothing else. A window onto the box wants the edges of the lines it draws over time
// and a chance now and then to look at the wall clock; the rest (the box's outputs, lines,
// supplies, its last transfers) it reads from the box when it repaints.
#pragma once

#include <cstdint>

namespace sim {

// Transfers between two glances (TransfersPassed): a power of two.
inline constexpr std::uint64_t kTransfersPerGlance = 64;

class SimObserver {
 public:
  // What the observer wants to hear of besides the glances and the clock; asked once, when it
  // becomes the box's observer.
  struct Interest {
    // TransferCompleted for every transfer the PIC completes.
    bool every_transfer = false;
    // OutputChanged for the output registers whose bits are set (bit r for register r, 0-10).
    std::uint16_t outputs = 0;
  };
  virtual Interest Follows() const = 0;

  // The PIC completed a transfer at virtual time `time_ns`: the register and byte it took. The
  // box's outputs, lines, relays and supplies already show its effect. Only for an observer
  // that follows every transfer.
  virtual void TransferCompleted(std::uint64_t /*time_ns*/, std::uint8_t /*reg*/,
                                 std::uint8_t /*value*/) {}
  // What the 8255 drives for output register `reg`, one the observer follows, has changed to
  // `output` with the transfer completed at `time_ns` (a write to the register, or a mode word
  // to its chip). Told before TransferCompleted of the same transfer.
  virtual void OutputChanged(std::uint64_t /*time_ns*/, std::uint8_t /*reg*/,
                             std::uint8_t /*output*/) {}
  // Transfers keep completing, the last at `time_ns`: told at every kTransfersPerGlance-th
  // completed transfer, and at the first one after the observer was set or asked for it
  // (SimulatedProgrammer::TellNextTransfer). The box's LastTransfers() has them.
  virtual void TransfersPassed(std::uint64_t /*time_ns*/) {}
  // Virtual time has passed. In real-time mode told once per millisecond of it, with or without
  // transfers. In instant mode, where a whole run takes a fraction of its virtual time, only
  // while no transfer completes: once per millisecond of virtual time without one (a link that
  // waits for a PIC that never answers still moves the clock; a running test has its glances
  // instead).
  virtual void TimePassed(std::uint64_t /*now_ns*/) {}

 protected:
  ~SimObserver() = default;
};

}  // namespace sim
