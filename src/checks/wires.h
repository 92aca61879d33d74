// SPDX-License-Identifier: GPL-3.0-or-later
// Which wire of the printer-port cable carries what, for naming a fault by the pin a technician
// puts a meter on. The DB-25 pins are the PC's printer-port connector.
//
//   data bit  out on     DB-25  back on (status bit)  DB-25   socket pin
//   D0        Data 0     2      nAck     (6)          10      13
//   D1        Data 1     3      nError   (3)          15      14
//   D2        Data 2     4      Select   (4)          13      15
//   D3        Data 3     5      PaperOut (5)          12      17
//   D4        Data 4     6      nAck     (6)          10      18
//   D5        Data 5     7      nError   (3)          15      19
//   D6        Data 6     8      Select   (4)          13      20
//   D7        Data 7     9      PaperOut (5)          12      21
//
// The read-back carries D0-D3 after a transfer to register 4 and D4-D7 after one to register 8
// on the same four status lines, so one broken status line spoils two data bits, four apart.
// The handshake: Busy (status bit 7, DB-25 11) is the PIC's answer, nStrobe (control bit 0,
// DB-25 1) the request; nAutoFeed (1, 14), nInit (2, 16) and nSelectIn (3, 17) carry the
// register number.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "box/socket_pins.h"

namespace checks {

struct CableWire {
  std::string_view signal;
  int db25_pin;
};

// The cable's data line of data bit n.
inline constexpr std::array<CableWire, 8> kDataWires{{
    {"Data 0", 2},
    {"Data 1", 3},
    {"Data 2", 4},
    {"Data 3", 5},
    {"Data 4", 6},
    {"Data 5", 7},
    {"Data 6", 8},
    {"Data 7", 9},
}};

// The read-back status lines by the nibble bit they carry (0-3).
struct ReadBackWire {
  CableWire wire;
  std::uint8_t status_bit;  // the bit of the status port
};
inline constexpr std::array<ReadBackWire, 4> kReadBackWires{{
    {{"nAck", 10}, 0x40},
    {{"nError", 15}, 0x08},
    {{"Select", 13}, 0x10},
    {{"PaperOut", 12}, 0x20},
}};

inline constexpr CableWire kBusyWire{"Busy", 11};
inline constexpr CableWire kStrobeWire{"nStrobe", 1};

// The socket row of data line n (D0-D7).
constexpr const SocketPin& DataSocketPin(int n) {
  constexpr std::string_view kNames[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"};
  return *FindSocketLine(kNames[n]);
}

// The read-back line of data bit n.
constexpr const ReadBackWire& ReadBackWireOf(int n) {
  return kReadBackWires[n % 4];
}

}  // namespace checks
