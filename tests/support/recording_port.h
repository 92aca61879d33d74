// SPDX-License-Identifier: GPL-3.0-or-later
// A printer port for tests: logs every port operation in order and answers status reads from
// a script.
//
//   ScopedRecordingPort port;             // base 0x378, installed as the current port
//   port.AnswerAsPic();                   // a PIC that completes every handshake at once
//   WriteReg(10, 0xA5);
//   EXPECT_EQ(port.ops(), TransferOps(10, 0xA5));
//
// Status scripts (a new one replaces the old):
//   StatusAlways(v)                 every status read gives v;
//   StatusSequence({a, b, c})       the reads give a, b, c, then c for ever;
//   StatusSequence({a, b}, v)       a, b, then v for ever;
//   StatusFrom(fn)                  fn(port) decides each read from what was written so far;
//   AnswerAsPic(script)             a PIC that follows the handshake (see PicScript).
// Reads of the data and control ports give the value last written there (0xFF before any).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

#include "platform/port/port_io.h"

inline constexpr std::uint16_t kTestPortBase = 0x378;
// The transfers to register 4 of one load of the supply DAC: its clocked bits and the latch.
inline constexpr std::size_t kDacLoadTransfers = 51;

struct PortOp {
  enum Kind { kIn, kOut };
  Kind kind = kIn;
  std::uint16_t port = 0;
  std::uint8_t value = 0;  // the byte read or written

  bool operator==(const PortOp&) const = default;
};
using PortOps = std::vector<PortOp>;

// Prints "in 0x379 -> 0x80" / "out 0x37A <- 0x04" in test failures.
void PrintTo(const PortOp& op, std::ostream* os);
std::ostream& operator<<(std::ostream& os, const PortOp& op);

inline PortOp InOp(std::uint16_t port, std::uint8_t value) {
  return {PortOp::kIn, port, value};
}
inline PortOp OutOp(std::uint16_t port, std::uint8_t value) {
  return {PortOp::kOut, port, value};
}

// The status bits that carry a read-back nibble (data bits 0-3 on status bits 6, 3, 4, 5).
std::uint8_t StatusWithNibble(std::uint8_t nibble);

// The values the scripted PIC has received, by register number (0-15), this transfer's included.
using PicRegisters = std::array<std::uint8_t, 16>;

// A scripted PIC. It holds status bit 7 at 0 while idle, raises it when a request (control
// bit 0 written 0) arrives, and drops it again, with the transfer's final status, when the
// request is released (bit 0 written 1). Transfers are numbered from 1 in the order their
// requests arrive.
struct PicScript {
  // The status the port reads before the first transfer (bit 7 = 1: a PIC that never
  // signals idle).
  std::uint8_t initial_status = 0x00;
  // Status reads that still show the old level after each phase change before the answer
  // shows (0: the first read after the control write sees it).
  std::uint32_t reads_before_answer = 0;
  // The status after the release of a transfer to `reg` (bit 7 is forced to 0). Empty: 0x00.
  std::function<std::uint8_t(std::uint8_t reg, const PicRegisters& regs)> final_status{};
  // Transfers whose request the PIC never takes (the first wait times out) ...
  std::set<int> ignore_request{};
  // ... and transfers it takes but never finishes (the second wait times out).
  std::set<int> never_finish{};
  // From this transfer on the PIC ignores every request (0: never). The status keeps the level
  // it had.
  int gone_from = 0;

  // A final status per register, 0x00 for the rest.
  static std::function<std::uint8_t(std::uint8_t, const PicRegisters&)> StatusByRegister(
      std::initializer_list<std::pair<const std::uint8_t, std::uint8_t>> statuses);
  // Read-back from a data bus whose level is `bus(last byte received for register 10)`: the low
  // nibble after transfers to register 4, the high nibble after register 8, 0x00 otherwise.
  static std::function<std::uint8_t(std::uint8_t, const PicRegisters&)> DataBus(
      std::function<std::uint8_t(std::uint8_t data)> bus);
};

class RecordingPort : public win::PortIo {
 public:
  explicit RecordingPort(std::uint16_t base = kTestPortBase);

  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;

  // Status scripts.
  void StatusAlways(std::uint8_t status);
  void StatusSequence(std::vector<std::uint8_t> statuses,
                      std::optional<std::uint8_t> then = std::nullopt);
  void StatusFrom(std::function<std::uint8_t(const RecordingPort&)> answer);
  void AnswerAsPic(PicScript script = {});

  std::uint16_t data_port() const { return base_; }
  std::uint16_t status_port() const { return static_cast<std::uint16_t>(base_ + 1); }
  std::uint16_t control_port() const { return static_cast<std::uint16_t>(base_ + 2); }

  const PortOps& ops() const { return ops_; }
  void ClearOps() { ops_.clear(); }
  // The last value written to `port`, or nullopt.
  std::optional<std::uint8_t> LastWritten(std::uint16_t port) const;
  std::size_t StatusReads() const;
  // Requests (control writes with bit 0 = 0) seen by the scripted PIC so far.
  int Requests() const { return pic_.requests; }

 private:
  struct PicState {
    PicScript script{};
    PicRegisters regs{};
    std::uint8_t status = 0;          // the level shown now
    std::uint8_t pending_status = 0;  // the level after `delay` more reads
    std::uint32_t delay = 0;          // reads until pending_status shows
    bool pending = false;
    bool in_request = false;
    int requests = 0;
  };

  std::uint8_t NextStatus();
  void PicSeesControl(std::uint8_t control);
  void PicChanges(std::uint8_t status);

  std::uint16_t base_ = kTestPortBase;
  PortOps ops_{};
  std::array<std::optional<std::uint8_t>, 3> last_written_{};

  enum class Mode { kConstant, kSequence, kFunction, kPic };
  Mode mode_ = Mode::kConstant;
  std::uint8_t constant_ = 0xFF;
  std::vector<std::uint8_t> sequence_{};
  std::size_t next_in_sequence_ = 0;
  std::optional<std::uint8_t> after_sequence_{};
  std::function<std::uint8_t(const RecordingPort&)> answer_{};
  PicState pic_{};
};

// A recording port installed as the process's current port for the life of a scope.
class ScopedRecordingPort : public RecordingPort {
 public:
  explicit ScopedRecordingPort(std::uint16_t base = kTestPortBase)
      : RecordingPort(base), scope_(*this) {}

 private:
  win::ScopedPort scope_;
};

// ---- Expected sequences ----

// The port operations of one transfer that an instant PIC (AnswerAsPic with
// reads_before_answer 0) completes: data, request, one read showing bit 7 = 1, release, one
// read with `final_status`. Only bits 1-3 of `reg` reach the control port.
PortOps TransferOps(std::uint8_t reg, std::uint8_t value, std::uint8_t final_status = 0x00,
                    std::uint16_t base = kTestPortBase);
// The operations of ReadBack against an instant PIC: register 4 with `shadow4` and final status
// `s1`, then register 8 with `shadow8` and `s2`.
PortOps ReadBackOps(std::uint8_t shadow4, std::uint8_t shadow8, std::uint8_t s1, std::uint8_t s2,
                    std::uint16_t base = kTestPortBase);
// `count` reads of the status port that all give `status`.
PortOps StatusReadOps(std::uint32_t count, std::uint8_t status, std::uint16_t base = kTestPortBase);
PortOps Join(std::initializer_list<PortOps> parts);

// ---- Decoding a log ----

// One transfer as the programmer saw it: the register number of a request write and the byte
// on the data port at that moment.
struct RegWrite {
  std::uint8_t reg = 0;
  std::uint8_t value = 0;

  bool operator==(const RegWrite&) const = default;
};
void PrintTo(const RegWrite& w, std::ostream* os);
std::ostream& operator<<(std::ostream& os, const RegWrite& w);

// Every request in the log, in order (whether the transfer then completed or not).
std::vector<RegWrite> RegWrites(const PortOps& ops, std::uint16_t base = kTestPortBase);
// The values of the requests to one register, in order.
std::vector<std::uint8_t> ValuesOf(const std::vector<RegWrite>& writes, std::uint8_t reg);
