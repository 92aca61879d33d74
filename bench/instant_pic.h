// SPDX-License-Identifier: GPL-3.0-or-later
// A PIC that answers every phase of the handshake on the first read: status bit 7 is the inverse
// of the request line as last written. Cheap, but it only answers what the handshake asks.
//
// Made in a file of its own, as the program's ports are: where a benchmark's loop can see the
// port's class, the compiler guesses it and calls it directly, which no transfer of the program
// gets.
#pragma once

#include <cstdint>

#include "platform/port/port_io.h"

namespace bench {

// The one instant PIC, on the ports of `base`.
win::PortIo& InstantPic(std::uint16_t base);

}  // namespace bench
