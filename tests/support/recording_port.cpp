// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording_port.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace {

// Plays a port device in memory: reads and writes are logged in order, and status reads are
// answered from a constant, a sequence, a function or a simulated PIC. In PIC mode a write to the
// control port goes to PicSeesControl, which stages a new status through PicChanges, and
// NextStatus delivers it on a later status read. The functions at the end build the operation
// lists such an exchange should produce, or turn a log back into register writes.
constexpr std::uint8_t kAnswerBit = 0x80;     // status bit 7
constexpr std::uint8_t kReleaseBit = 0x01;    // control bit 0
constexpr std::uint8_t kRegisterBits = 0x0E;  // control bits 1-3

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

}  // namespace

void PrintTo(const PortOp& op, std::ostream* os) {
  *os << op;
}

std::ostream& operator<<(std::ostream& os, const PortOp& op) {
  if (op.kind == PortOp::kIn) return os << "in " << Hex(op.port, 3) << " -> " << Hex(op.value, 2);
  return os << "out " << Hex(op.port, 3) << " <- " << Hex(op.value, 2);
}

void PrintTo(const RegWrite& w, std::ostream* os) {
  *os << w;
}

std::ostream& operator<<(std::ostream& os, const RegWrite& w) {
  return os << "reg " << int{w.reg} << " <- " << Hex(w.value, 2);
}

// The nibble's bits 0, 1, 2, 3 land on status bits 6, 3, 4, 5: 0x9 becomes 0x40 | 0x20 = 0x60. Bit
// 7 stays clear, as it is the answer bit.
std::uint8_t StatusWithNibble(std::uint8_t nibble) {
  std::uint8_t status = 0;
  if (nibble & 0x01) status |= 0x40;
  if (nibble & 0x02) status |= 0x08;
  if (nibble & 0x04) status |= 0x10;
  if (nibble & 0x08) status |= 0x20;
  return status;
}

std::function<std::uint8_t(std::uint8_t, const PicRegisters&)> PicScript::StatusByRegister(
    std::initializer_list<std::pair<const std::uint8_t, std::uint8_t>> statuses) {
  // The returned function captures its own copy of the table, so it does not depend on the life of
  // the initializer list.
  std::map<std::uint8_t, std::uint8_t> table(statuses);
  return [table](std::uint8_t reg, const PicRegisters&) -> std::uint8_t {
    const auto it = table.find(reg);
    return it == table.end() ? 0x00 : it->second;
  };
}

std::function<std::uint8_t(std::uint8_t, const PicRegisters&)> PicScript::DataBus(
    std::function<std::uint8_t(std::uint8_t data)> bus) {
  return [bus = std::move(bus)](std::uint8_t reg, const PicRegisters& regs) -> std::uint8_t {
    // Register 10 supplies the byte for the bus. If the bus returns 0xA5, register 4 reports
    // nibble 5 as 0x50 and register 8 reports nibble 0xA as 0x28.
    const std::uint8_t level = bus(regs[10]);
    if (reg == 4) return StatusWithNibble(level & 0x0F);
    if (reg == 8) return StatusWithNibble(level >> 4);
    return 0x00;
  };
}

RecordingPort::RecordingPort(std::uint16_t base) : base_(base) {}

std::uint8_t RecordingPort::In(std::uint16_t port) {
  std::uint8_t value = 0xFF;
  if (port == status_port()) {
    // Runs before the read is logged, so an answering function sees only the operations before
    // this one.
    value = NextStatus();
  } else if (port == data_port() || port == control_port()) {
    value = last_written_[port - base_].value_or(0xFF);
  }
  ops_.push_back(InOp(port, value));
  return value;
}

void RecordingPort::Out(std::uint16_t port, std::uint8_t value) {
  ops_.push_back(OutOp(port, value));
  // Stored before the PIC sees the control write. The first comparison keeps a port below the base
  // from giving a negative index.
  if (port >= base_ && port - base_ < 3) last_written_[port - base_] = value;
  if (mode_ == Mode::kPic && port == control_port()) PicSeesControl(value);
}

void RecordingPort::StatusAlways(std::uint8_t status) {
  mode_ = Mode::kConstant;
  constant_ = status;
}

void RecordingPort::StatusSequence(std::vector<std::uint8_t> statuses,
                                   std::optional<std::uint8_t> then) {
  mode_ = Mode::kSequence;
  sequence_ = std::move(statuses);
  next_in_sequence_ = 0;
  after_sequence_ = then;
}

void RecordingPort::StatusFrom(std::function<std::uint8_t(const RecordingPort&)> answer) {
  mode_ = Mode::kFunction;
  answer_ = std::move(answer);
}

void RecordingPort::AnswerAsPic(PicScript script) {
  mode_ = Mode::kPic;
  pic_ = {};
  pic_.status = script.initial_status;
  pic_.script = std::move(script);
}

std::optional<std::uint8_t> RecordingPort::LastWritten(std::uint16_t port) const {
  if (port >= base_ && port - base_ < 3) return last_written_[port - base_];
  return std::nullopt;
}

std::size_t RecordingPort::StatusReads() const {
  std::size_t n = 0;
  for (const PortOp& op : ops_) n += op.kind == PortOp::kIn && op.port == status_port();
  return n;
}

std::uint8_t RecordingPort::NextStatus() {
  switch (mode_) {
    case Mode::kConstant:
      return constant_;
    case Mode::kSequence:
      // Without a `then` value the last entry repeats: {a, b} reads as a, b, b, b.
      if (next_in_sequence_ < sequence_.size()) return sequence_[next_in_sequence_++];
      if (after_sequence_) return *after_sequence_;
      return sequence_.empty() ? 0xFF : sequence_.back();
    case Mode::kFunction:
      return answer_ ? answer_(*this) : 0xFF;
    case Mode::kPic:
      // With a delay of 2 the next two reads still give the old status and the third gives the new
      // one.
      if (pic_.pending) {
        if (pic_.delay > 0) {
          --pic_.delay;
        } else {
          pic_.status = pic_.pending_status;
          pic_.pending = false;
        }
      }
      return pic_.status;
  }
  return 0xFF;
}

void RecordingPort::PicSeesControl(std::uint8_t control) {
  const PicScript& script = pic_.script;
  const auto reg = static_cast<std::uint8_t>(control & kRegisterBits);
  if ((control & kReleaseBit) == 0) {
    // A request: the byte on the data port is taken for `reg`.
    const int number = ++pic_.requests;
    // Requests count from 1, ignored ones included: with gone_from 3, requests 1 and 2 can be
    // taken and none from 3 on.
    const bool gone = script.gone_from != 0 && number >= script.gone_from;
    pic_.in_request = !gone && !script.ignore_request.contains(number);
    if (!pic_.in_request) return;
    pic_.regs[reg] = last_written_[0].value_or(0xFF);
    PicChanges(kAnswerBit);
    return;
  }
  // A release: only one that ends a request the PIC took finishes a transfer.
  if (!pic_.in_request) return;
  pic_.in_request = false;
  // The count still names the request being released. Returning here leaves the answer bit as the
  // final word.
  if (script.never_finish.contains(pic_.requests)) return;
  const std::uint8_t final_status =
      script.final_status ? script.final_status(reg, pic_.regs) : std::uint8_t{0x00};
  // The answer bit is masked out whatever the script returns, because its fall marks the end of
  // the transfer.
  PicChanges(static_cast<std::uint8_t>(final_status & ~kAnswerBit));
}

void RecordingPort::PicChanges(std::uint8_t status) {
  if (pic_.script.reads_before_answer == 0) {
    pic_.status = status;
    pic_.pending = false;
    return;
  }
  // A change still waiting is replaced, and the delay starts again.
  pic_.pending_status = status;
  pic_.delay = pic_.script.reads_before_answer;
  pic_.pending = true;
}

// Matches a PIC that answers without delay. For register 4 the control port gets 0x04 as the
// request, then 0x05 as the release.
PortOps TransferOps(std::uint8_t reg, std::uint8_t value, std::uint8_t final_status,
                    std::uint16_t base) {
  const auto status = static_cast<std::uint16_t>(base + 1);
  const auto control = static_cast<std::uint16_t>(base + 2);
  const auto request = static_cast<std::uint8_t>(reg & kRegisterBits);
  return {OutOp(base, value), OutOp(control, request), InOp(status, kAnswerBit),
          OutOp(control, static_cast<std::uint8_t>(request | kReleaseBit)),
          InOp(status, final_status)};
}

PortOps ReadBackOps(std::uint8_t shadow4, std::uint8_t shadow8, std::uint8_t s1, std::uint8_t s2,
                    std::uint16_t base) {
  return Join({TransferOps(4, shadow4, s1, base), TransferOps(8, shadow8, s2, base)});
}

PortOps StatusReadOps(std::uint32_t count, std::uint8_t status, std::uint16_t base) {
  return PortOps(count, InOp(static_cast<std::uint16_t>(base + 1), status));
}

PortOps Join(std::initializer_list<PortOps> parts) {
  PortOps all;
  for (const PortOps& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::vector<RegWrite> RegWrites(const PortOps& ops, std::uint16_t base) {
  std::vector<RegWrite> writes;
  // The data byte holds until the next write to the base port, so two requests after one data
  // write both yield it. 0xFF stands for a port not yet written, as in the simulated PIC.
  std::uint8_t data = 0xFF;
  for (const PortOp& op : ops) {
    if (op.kind != PortOp::kOut) continue;
    if (op.port == base) data = op.value;
    if (op.port == base + 2 && (op.value & kReleaseBit) == 0)
      writes.push_back({static_cast<std::uint8_t>(op.value & kRegisterBits), data});
  }
  return writes;
}

// Keeps the order of writing and any repeated values.
std::vector<std::uint8_t> ValuesOf(const std::vector<RegWrite>& writes, std::uint8_t reg) {
  std::vector<std::uint8_t> values;
  for (const RegWrite& w : writes)
    if (w.reg == reg) values.push_back(w.value);
  return values;
}
