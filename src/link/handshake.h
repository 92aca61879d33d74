// SPDX-License-Identifier: GPL-3.0-or-later
// The status-port wait shared by the transfer and the programmer search. Internal to the link.
#pragma once

#include <cstdint>

#include "box/register_map.h"
#include "platform/port/port_io.h"

namespace link_detail {

// The last status byte a wait read before it ran out, for the time-out message's details
// (0xFF and 0x00 tell different stories). `read` is false when the wait was allowed no read.
struct FailedWait {
  bool read = false;
  std::uint8_t status = 0;
};
extern FailedWait LastFailedWait;

// Reads `status_port` until bit 7 shows `answer` (kPicAnswer or 0), at most `reads` times.
// Returns true with the read that showed it in `status`; false when the reads ran out (then
// `status` is untouched and the last read is kept in LastFailedWait). The count runs down and
// stops at 0, so it cannot wrap, and 0 reads means an immediate time-out. Nothing but the port
// read happens between two reads.
inline bool AwaitStatus(std::uint16_t status_port, std::uint8_t answer, std::uint32_t reads,
                        std::uint8_t& status) {
  const bool any_read = reads != 0;
  std::uint8_t s = 0;
  for (; reads != 0; --reads) {
    s = static_cast<std::uint8_t>(win::_inp(status_port));
    if ((s & lpt::kPicAnswer) == answer) {
      status = s;
      return true;
    }
  }
  LastFailedWait = {any_read, s};
  return false;
}

}  // namespace link_detail
