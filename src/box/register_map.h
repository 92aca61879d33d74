// SPDX-License-Identifier: GPL-3.0-or-later
// The programmer's registers and the printer-port bits of the handshake, by name.
//
// The PC sees three printer-port registers. Every action on the programmer is a transfer of one
// byte into one of eight write-only programmer registers:
//
//   data port    (base + 0)  bits 0-7  the byte being transferred
//   status port  (base + 1)  bit 7     the PIC's handshake answer
//                            bits 6,3,4,5  read-back nibble after a transfer to register 4 or 8
//   control port (base + 2)  bit 0     request line: 0 = request pending, 1 = released
//                            bits 1-3  register number (the even numbers 0-14)
//                            bits 4-7  always written 0
//
// All values are the raw register bits as the port instructions see them; nothing is inverted.
//
// Registers 0 to 10 are the output ports of the two 8255 chips; 12 and 14 take their control
// words. A 1 bit on a socket line is a ticked panel check box; on a relay, the relay switched on.
#pragma once

#include <cstdint>

namespace reg {

// Register numbers.
inline constexpr std::uint8_t kHighAddressVccRelays = 0;  // A16-A19, VCC relays 20/26/28/30
inline constexpr std::uint8_t kMidAddress = 2;            // A8-A15
inline constexpr std::uint8_t kStrobeDac = 4;             // DAC clock/data/latch, timing, CE, OE
inline constexpr std::uint8_t kLowAddress = 6;            // A0-A7
inline constexpr std::uint8_t kVppRelays = 8;             // VPP relays, VCC relay pin 32
inline constexpr std::uint8_t kData = 10;                 // D0-D7
inline constexpr std::uint8_t kLower8255Control = 12;
inline constexpr std::uint8_t kUpper8255Control = 14;

// The 8255 mode-set word: mode 0, ports A, B and C all outputs.
inline constexpr std::uint8_t k8255AllOutputs = 0x80;

// Register 0.
inline constexpr std::uint8_t kA16 = 0x01;
inline constexpr std::uint8_t kA17 = 0x02;
inline constexpr std::uint8_t kA18 = 0x04;
inline constexpr std::uint8_t kA19 = 0x08;
inline constexpr std::uint8_t kHighAddressMask = 0x0F;
inline constexpr std::uint8_t kVccPin20 = 0x10;
inline constexpr std::uint8_t kVccPin26 = 0x20;
inline constexpr std::uint8_t kVccPin28 = 0x40;
inline constexpr std::uint8_t kVccPin30 = 0x80;
inline constexpr std::uint8_t kVccRelaysReg0Mask = 0xF0;

// Register 4.
inline constexpr std::uint8_t kDacClock = 0x01;
inline constexpr std::uint8_t kDacData = 0x02;
inline constexpr std::uint8_t kDacLatch = 0x04;
inline constexpr std::uint8_t kTimingLine = 0x20;
inline constexpr std::uint8_t kCE = 0x40;
inline constexpr std::uint8_t kOE = 0x80;

// Register 8.
inline constexpr std::uint8_t kVppPin1 = 0x01;
inline constexpr std::uint8_t kVppPin3 = 0x02;
inline constexpr std::uint8_t kVppPin6 = 0x04;
inline constexpr std::uint8_t kVppPin8 = 0x08;
inline constexpr std::uint8_t kVppPin24 = 0x10;
inline constexpr std::uint8_t kVppPin26 = 0x20;
inline constexpr std::uint8_t kVppRelaysMask = 0x3F;
inline constexpr std::uint8_t kReg8Unused = 0x40;
inline constexpr std::uint8_t kVccPin32 = 0x80;

// Supply DAC scales: VCC code = volts x 20, VPP code = volts x 10.
inline constexpr double kVccVoltsPerCode = 0.05;
inline constexpr double kVppVoltsPerCode = 0.1;

}  // namespace reg

namespace lpt {

// Printer-port register offsets from the base address.
inline constexpr std::uint16_t kDataOffset = 0;
inline constexpr std::uint16_t kStatusOffset = 1;
inline constexpr std::uint16_t kControlOffset = 2;

// Control port.
inline constexpr std::uint8_t kRequestReleased = 0x01;  // bit 0: 0 = request pending
inline constexpr std::uint8_t kRegisterField = 0x0E;    // bits 1-3: register number

// Status port.
inline constexpr std::uint8_t kPicAnswer = 0x80;  // bit 7: 1 = byte taken, 0 = idle/finished
// Read-back nibble: status bits 6, 3, 4, 5 carry data bits 0, 1, 2, 3 (of D0-D3 after a
// transfer to register 4, of D4-D7 after one to register 8).
inline constexpr std::uint8_t kNibbleBit0 = 0x40;
inline constexpr std::uint8_t kNibbleBit1 = 0x08;
inline constexpr std::uint8_t kNibbleBit2 = 0x10;
inline constexpr std::uint8_t kNibbleBit3 = 0x20;

}  // namespace lpt
