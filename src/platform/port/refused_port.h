// SPDX-License-Identifier: GPL-3.0-or-later
// What a missing or refused port does: reads float high, writes go nowhere.
//
// Kept out of port_io.h on purpose: a compiler that sees a final port class with inline
// operations wherever a port operation is made guesses it as the likely port, and puts a test for
// it before every read of the status port, the hottest loop of a transfer.
#pragma once

#include <cstdint>

#include "platform/port/port_io.h"

namespace win {

class RefusedPort final : public PortIo {
 public:
  std::uint8_t In(std::uint16_t) override { return 0xFF; }
  void Out(std::uint16_t, std::uint8_t) override {}
};

}  // namespace win
