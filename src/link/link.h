// SPDX-License-Identifier: GPL-3.0-or-later
// The programmer link: register transfer over the printer-port handshake, read-back of the data
// bus, the shadow copies of the write-only registers, address output, the supply DAC, the
// programmer search and switch-off, and the timing primitives.
//
// The handshake. The programmer's PIC takes one byte for one numbered register per transfer,
// over the printer port's three registers (named bits in box/register_map.h):
//
//   phase 1  request   the byte goes to the data port; then the control port gets the register
//                      number in bits 1-3 with bit 0 (the request line) at 0.
//   phase 2  taken     the PIC raises status bit 7 once it has latched the byte.
//   phase 3  release   the control port gets the same register number with bit 0 at 1.
//   phase 4  finished  the PIC drops status bit 7 when it has passed the byte on. After a
//                      transfer to register 4 it shows data lines D0-D3, after one to register 8
//                      D4-D7, on status bits 6, 3, 4, 5 (in that order, not inverted).
//
// Each wait (phases 2 and 4) is a busy poll of the status port of at most `Settings.TimeOut`
// reads; a wait that runs out shows the time-out message and the transfer returns kLinkTimeout.
// There is no recovery step: the next transfer simply starts from the port state left behind.
//
// The register map. Eight write-only programmer registers, the even numbers 0-14:
//
//   0   A16-A19 (bits 0-3), VCC relays to socket pins 20, 26, 28, 30 (bits 4-7)
//   2   A8-A15
//   4   supply DAC clock, data, latch (bits 0-2), timing line (bit 5), CE (bit 6), OE (bit 7)
//   6   A0-A7
//   8   VPP relays to pins 1, 3, 6, 8, 24, 26 (bits 0-5), VCC relay to pin 32 (bit 7)
//   10  D0-D7
//   12  control word of the lower 8255, 14 of the upper one (0x80: mode 0, all outputs)
//
// Registers 0-10 are the 8255 output ports and cannot be read, so the program keeps the value it
// wants in each of them in `ShadowRegs` and changes bits there before sending the whole byte.
// Whole bytes are written directly, bypassing the shadows, only for data patterns on register
// 10, addresses on registers 6 and 2 (`SetAddress`), the 8255 control words and the zeros of
// the switch-off.
//
// Plain functions over process-wide state, used from the window thread only. Every function
// that fails shows its own message (through `Notice`) and returns a link result.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "box/register_map.h"
#include "link/handshake.h"
#include "platform/port/port_io.h"
#include "settings/settings.h"

// ---- Link results ----
inline constexpr int kLinkOk = 0;
inline constexpr int kLink8255Silent = 8;  // an 8255 did not take its control word
inline constexpr int kLinkEndedEarly = 9;  // a delay or pulse train ended on a failed transfer
inline constexpr int kLinkTimeout = 10;    // handshake time-out (message already shown)

// ---- Messages ----
inline constexpr char kTimeoutMessage[] =
    "\nTimeout-Fehler bei Datenübertragung !!\n\nMögliche Fehler:\n\nBrenner nicht "
    "eingeschaltet.\nBrenner an der falschen Schnittstelle oder\ngar nicht angeschlossen.\n"
    "Falsche Port-Adresse in den PREFS.\nKabel defekt oder viel zu lang.\nEin "
    "Druckerumschalter falsch geschaltet ?\nBaustein im Sockel vergessen !!";
inline constexpr char kPicSilentMessage[] = "Der Pic reagiert nicht !!";
inline constexpr char kLower8255SilentMessage[] = "Der untere 8255 meldet sich nicht !";
inline constexpr char kUpper8255SilentMessage[] = "Der obere 8255 meldet sich nicht !";
// "Testbyte 0x5A stimmt nicht !!\n\nGelesen: 0x%02X" for a test byte and the byte read back.
std::string TestByteMessage(std::uint8_t test_byte, std::uint8_t read_back);

// ---- Port addresses ----
struct LinkPortSet {
  std::uint16_t data = 0;
  std::uint16_t status = 0;
  std::uint16_t control = 0;
};
extern LinkPortSet LinkPorts;

// Sets all three ports from a base address: data = base, status = base + 1, control = base + 2.
void SetLinkPorts(std::int32_t base);

// ---- Register transfer ----

// The value last written to the control port: the register number of the last transfer, with
// bit 0 set once it was released. Also written by the programmer search.
extern std::uint8_t ControlShadow;

// The status byte of the read that completed the last successful transfer (bit 7 = 0). A
// failed transfer leaves it alone.
extern std::uint8_t StatusCapture;

// One register transfer: the low 8 bits of `value` into programmer register `reg`. Returns
// kLinkOk, or kLinkTimeout after the time-out message. Shadows are the caller's business.
//
// Only bits 1-3 of `reg` are sent: they are the register number's lines on the cable, bit 0 of
// the control port is the request line and bits 4-7 must stay 0 (on a real port bit 5 turns
// the data lines round). An odd number or one above 14 therefore addresses the register its
// bits 1-3 name, as the programmer would see it anyway, and can never upset the handshake.
//
// A `Settings.TimeOut` of 0 allows no read at all, so every wait times out at once; the count
// runs down to 0 and stops, so 0xFFFFFFFF is simply the longest wait.
//
// Defined here, inline, because it is the innermost step of everything the program does: the
// delays and pulses count transfers, so the call itself must cost next to nothing beside the
// five port operations. Only the time-out path is out of line.
inline int WriteReg(std::uint8_t reg, std::uint32_t value);

// The level of the socket's data bus D0-D7, from the captures of a transfer to register 4 and
// then one to register 8, both re-sent with their shadows. A failed transfer has shown its
// message; the byte is then assembled from the stale capture.
std::uint8_t ReadBack();

// ---- Shadows, level codes, address caches ----

// One byte per output register 0, 2, 4, 6, 8, 10, indexed by the register number:
//   ShadowRegs[reg::kStrobeDac] |= reg::kTimingLine;
// Any other number (odd, 12, 14, above) has no shadow: it reads 0 and a write to it is
// dropped, so a stray index can never touch memory beside the six bytes or another register's
// shadow.
class ShadowRegisterFile {
 public:
  static constexpr int kCount = 6;

  // True for the registers that have a shadow: 0, 2, 4, 6, 8, 10.
  static constexpr bool HasShadow(unsigned reg) { return reg % 2 == 0 && reg / 2 < kCount; }

  std::uint8_t& operator[](unsigned reg) {
    if (HasShadow(reg)) return bytes_[reg / 2];
    no_shadow_ = 0;  // whatever the last stray write left there is forgotten
    return no_shadow_;
  }
  std::uint8_t operator[](unsigned reg) const { return HasShadow(reg) ? bytes_[reg / 2] : 0; }

  // All six shadows to 0.
  void Clear() { bytes_.fill(0); }

 private:
  std::array<std::uint8_t, kCount> bytes_{};
  std::uint8_t no_shadow_ = 0;
};
extern ShadowRegisterFile ShadowRegs;

// Supply levels as the DAC holds them: VCC in steps of 0.05 V, VPP in steps of 0.1 V; 0 = off.
extern std::uint8_t VccCode;
extern std::uint8_t VppCode;

// The parts of the address `SetAddress` last sent: A8-A15 to register 2 and A16-A19 merged
// into register 0. They know nothing of other writers of those registers.
extern std::uint8_t AddressCacheMid;
extern std::uint8_t AddressCacheHigh;

// Puts bits 0-19 of `address` on A0-A19: register 6 always, registers 2 and 0 only when their
// part differs from its cache. Bits 20-31 are ignored. Returns kLinkOk, or kLinkTimeout from
// the first transfer that failed, after which nothing more is sent for this address (the
// caches are set before their transfer, so they may be ahead of the lines then).
int SetAddress(std::uint32_t address);

// Shifts VccCode then VppCode (bit 7 first) into the supply DAC over register 4 and latches
// them: 51 transfers through the register-4 shadow. Returns the result of the last transfer.
int LoadSupplyDac();
inline constexpr std::uint32_t kSupplyDacTransfers = 16 * 3 + 3;

// ---- Search and switch-off ----

// Finds the programmer and brings it to idle: clears the shadows, waits for the PIC, sets both
// 8255 to all outputs, zeroes every output and both supplies, then checks the data bus with
// 0x00, 0x5A, 0xA5. Returns kLinkOk (whatever the bus check found), kLinkTimeout when the PIC
// does not signal idle, kLink8255Silent when an 8255 does not take its control word.
int SearchProgrammer();

// What the search saw on its way, for a caller that explains a failure beyond its message.
struct SearchEvidence {
  enum class Step : std::uint8_t { kIdleWait, kLower8255, kUpper8255, kBusCheck };
  // The step the search ended in: the one that failed, or kBusCheck when it got through.
  Step ended_in = Step::kIdleWait;
  // The last status byte the idle wait read (0 when it made no read).
  std::uint8_t idle_status = 0;
  // For a failed 8255 step: the PIC took the control word (status bit 7 rose) but never
  // finished the transfer. False: it never took the request at all.
  bool request_taken = false;
  // The test bytes of the data-bus check and what came back for each.
  std::array<std::uint8_t, 3> test_bytes{0x00, 0x5A, 0xA5};
  std::array<std::uint8_t, 3> read_back{};
};

// The search as above, telling what it saw in `evidence`. Same transfers, same messages.
int SearchProgrammer(SearchEvidence& evidence);

// Takes the programmer down at close: data bus, VPP level, VPP relays, VCC relays, address
// lines, VCC level, register 4, in that order. Stops after a failed first transfer.
void SwitchOff();

// The same switch-off for the ways out that are not the close box (a signal, a lost display, a
// fatal error): the first failed transfer ends it and its result is returned (kLinkOk or
// kLinkTimeout). A programmer that stops answering half-way would otherwise cost a time-out per
// remaining transfer while the user waits for the program to go. The failed transfer's message
// goes out through `Notice` as always; on those ways out nothing shows it.
int SwitchOffOnTheWayOut();

// ---- Timing primitives ----

// `us` in transfer counts at `Settings.TimeBaseKorr` microseconds per count, at least 1. A
// TimeBaseKorr of 0 or less (the record before the settings are loaded) counts as 85, the
// value the settings load puts in its place.
std::uint32_t ScaleMicros(std::uint32_t us);

// The count DelayMs makes for `ms`: ScaleMicros of ms x 1000 taken modulo 2^32, the 32-bit
// product the delay has always used. A negative or huge `ms` wraps (-1 ms gives 4294966296 us)
// instead of overflowing.
std::uint32_t DelayCount(std::int32_t ms);

// Holds the timing line high for DelayCount(ms) transfers of register 4, then lowers it with
// one more. Returns kLinkOk, or kLinkEndedEarly at the first failed transfer (the line then
// stays set in the shadow and no closing transfer is made).
int DelayMs(std::int32_t ms);

// DelayMs with a break after every `transfers_per_break` transfers of the wait (0: none), in
// which `on_break` runs: the light show keeps the program's windows painted through its long
// waits this way. The transfers are DelayMs's own; only the time between some of them grows.
int DelayMs(std::int32_t ms, std::uint32_t transfers_per_break,
            const std::function<void()>& on_break);

// `n` pulses on the timing line, two transfers of register 4 each (high, then low). Returns
// kLinkOk, or kLinkEndedEarly at the first failed transfer.
int TimingPulses(std::uint32_t n);

// ---- What a time-out can tell beyond its message ----

// A run of transfers made whatever each of them gives (the supply DAC load), announced for the
// time-out's details: after a failed transfer, how many more of the run follow, each of which
// shows the message again while the programmer does not answer. The run calls Done() after
// each transfer. Runs nest; the innermost is the one under way.
class TransferPlan {
 public:
  // `what`: the run, in German as the panel speaks ("Laden der Versorgungsspannungen").
  TransferPlan(std::uint32_t transfers, const char* what);
  ~TransferPlan();
  TransferPlan(const TransferPlan&) = delete;
  TransferPlan& operator=(const TransferPlan&) = delete;
  void Done() {
    if (done_ < planned_) ++done_;
  }
  std::uint32_t planned() const { return planned_; }
  // The transfers after the one now under way.
  std::uint32_t after_current() const { return done_ < planned_ ? planned_ - done_ - 1 : 0; }
  const char* what() const { return what_; }

 private:
  std::uint32_t planned_;
  std::uint32_t done_ = 0;
  const char* what_;
  TransferPlan* outer_;
};

// What the program knows of a time-out at the moment it happens.
struct TimeoutFacts {
  bool first_wait = true;              // the PIC never took the byte (else it never finished it)
  bool status_read = false;            // the wait read the status port at all
  std::uint8_t last_status = 0;        // the last status byte it read
  const TransferPlan* plan = nullptr;  // the announced run under way, if any
  std::uint16_t base = 0;              // the data port the transfer used
};
// Where the time-out message's detailed text comes from: the program installs a source that
// knows the machine (the port doctor); without one the message has no details.
using TimeoutDetailsSource = std::string (*)(const TimeoutFacts& facts);
// Installs `source` (nullptr: none).
void SetTimeoutDetailsSource(TimeoutDetailsSource source);

// ---- Tests ----

// Puts every variable of the link back to its value at program start (all zero), for test
// fixtures. Settings and the installed port are not the link's and are left alone.
void ResetLinkState();

// ---- The transfer ----

namespace link_detail {
// Shows the time-out message and returns kLinkTimeout.
int TransferTimedOut();
}  // namespace link_detail

inline int WriteReg(std::uint8_t reg, std::uint32_t value) {
  // Nothing happens between the port operations but reading the ports and the count from
  // their process-wide homes: the timing primitives count on the transfers following each
  // other without a gap.
  std::uint8_t status = 0;
  win::_outp(LinkPorts.data, static_cast<std::uint8_t>(value));
  ControlShadow = reg & lpt::kRegisterField;  // request: bit 0 clear
  win::_outp(LinkPorts.control, ControlShadow);
  if (link_detail::AwaitStatus(LinkPorts.status, lpt::kPicAnswer, Settings.TimeOut, status)) {
    ControlShadow |= lpt::kRequestReleased;  // release
    win::_outp(LinkPorts.control, ControlShadow);
    if (link_detail::AwaitStatus(LinkPorts.status, 0, Settings.TimeOut, status)) {
      StatusCapture = status;
      return kLinkOk;
    }
  }
  return link_detail::TransferTimedOut();
}
