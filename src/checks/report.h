// SPDX-License-Identifier: GPL-3.0-or-later
// The record of one test as the engine hands it back: what ran, whether it passed, its counts,
// how long it took, whether it was cancelled, and what it found out about the wires.
//
// A finding names one fault the evidence points to: the line as the panel names it ("D3"), the
// socket pin of that line, the printer-port signal and its DB-25 pin where the cable carries
// it, the kind of fault and the counts that show it. Where the evidence fits a second cause as
// well, the finding says which (`also`): it never guesses between them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace checks {

enum class FindingKind {
  kStuckAt0,          // a socket data line reads 0 whatever is sent
  kStuckAt1,          // ... 1 whatever is sent
  kSwapped,           // two data lines crossed: each reads what was sent on the other
  kBridged,           // two data lines joined: both read the same, a mix of what was sent
  kIntermittent,      // a line that reads wrong now and then (`rate`)
  kReadBackStuckAt0,  // a read-back status line of the cable stuck at 0: spoils two data bits
  kReadBackStuckAt1,  // ... stuck at 1 or open (an open input reads 1)
  kBusConstant,       // the read-back gives one byte whatever is sent
  kNotAnswering,      // the programmer does not answer the handshake
  kCableUnplugged,    // every status line reads 1: nothing on the cable
  kSwitchedOff,       // the box takes no request: switched off
  k8255Refused,       // an 8255 does not take its control word
  kUnexplained,       // a line reads wrong in a way none of the above explains
};

// Why a finding has a second explanation.
enum class AlsoFits {
  kCableDataLine,   // the cable's data line of the same bit (the same signal and DB-25 pin)
  kChipInSocket,    // a chip left in the socket drives the line low while CE and OE are low
  kTwoSocketLines,  // two socket lines with the same fault instead of one read-back line
  kReadBackLine,    // the read-back status line the two bits share
  kHandshakeLine,   // a broken handshake line of the cable (Busy or nStrobe)
  kRequestLine,     // the request line nStrobe stuck low or open: the PIC never sees a release
  kLinesNotDriven,  // the data lines are not driven: the upper 8255 never got its control word
};

struct Finding {
  FindingKind kind = FindingKind::kUnexplained;
  // The line as the panel names it ("D3"), or the cable's signal for a fault of the cable
  // itself ("nAck"), or the chip ("unterer 8255"); empty when the whole box is meant.
  std::string line;
  int socket_pin = 0;  // 0: not a socket line
  std::string signal;  // printer-port signal carrying it ("Data 3", "nAck"); empty: none
  int db25_pin = 0;    // 0: not on the cable
  // The second line of a swapped or bridged pair, named the same way.
  std::string other_line;
  int other_socket_pin = 0;
  std::string other_signal;
  int other_db25_pin = 0;
  // The data bits a read-back line spoils ("D0", "D4").
  std::vector<std::string> spoiled_lines;
  // Evidence: bytes looked at, bytes in which the line read wrong, and the rate of the wrong
  // reads among those in which it could read wrong (for an intermittent line).
  std::uint32_t samples = 0;
  std::uint32_t errors = 0;
  double rate = 0.0;
  // Evidence of the search: the status byte the port showed, the byte sent and read back.
  std::uint8_t status = 0;
  std::uint8_t sent = 0;
  std::uint8_t read = 0;
  // For a bridge: true when 0 wins (both read 1 only when both were sent 1); one way when
  // the line reads what was sent on the other line while the other reads right.
  bool low_wins = true;
  bool one_way = false;
  // The other causes the evidence fits as well, most likely first.
  std::vector<AlsoFits> also;

  bool operator==(const Finding&) const = default;
};

struct TestRecord {
  TestRecord() = default;
  explicit TestRecord(std::string test_name) : name(std::move(test_name)) {}

  // The test as the panel's button names it ("Kabeltest", "BitToggle", "Adressen", "CE Fast",
  // "OE Fast", "CE 100us", "CE 1ms", "CE 10ms", "Light-Show"), or "Suche" for the search.
  std::string name;
  // No transfer failed and nothing read back wrong.
  bool passed = false;
  bool cancelled = false;
  // The link result the test ended with (0, or the failed transfer's 10, or 8, 9).
  int link_result = 0;
  // Bytes sent (data tests, the search's test bytes), cycles (strobes), addresses (walk),
  // lines lit (light show).
  std::uint32_t sent = 0;
  // Bytes read back wrong.
  std::uint32_t errors = 0;
  double seconds = 0.0;
  std::vector<Finding> findings;
};

}  // namespace checks
