// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/simulated_programmer.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <thread>

#include "box/socket_pins.h"
#include "platform/port/emergency_port.h"

namespace sim {
namespace {

// The 8255's control word: bit 7 set is a mode set, clear a bit set/reset of port C.
constexpr std::uint8_t kModeSetFlag = 0x80;

// Read-back nibble lines on the status port.
constexpr std::uint8_t kNibbleLines =
    lpt::kNibbleBit0 | lpt::kNibbleBit1 | lpt::kNibbleBit2 | lpt::kNibbleBit3;

// The strobe register also carries CE and OE; this mask keeps them out of the edge test in
// UpdateLines.
constexpr std::uint8_t kDacLines = reg::kDacClock | reg::kDacData | reg::kDacLatch;

// The pace check runs once per millisecond of virtual time; more than this behind the wall
// clock (the program sat in a message box, or waited for the user) and the pace starts over
// instead of racing to catch up. In instant mode an observer is told of the clock only after
// this much virtual time without a completed transfer.
constexpr std::uint64_t kPaceIntervalNs = 1'000'000;
// Signed, like the two elapsed times KeepPace compares. A lag of 30 ms is made up by not sleeping;
// a lag of 60 ms is dropped.
constexpr std::int64_t kMaxLagNs = 50'000'000;

// One relay: the supply it switches, the socket pin it feeds, and the output register bit that
// turns it on.
struct RelayRow {
  Supply supply;
  int pin;
  std::uint8_t reg;
  std::uint8_t mask;
};

// The row index is the relay's bit in relays_, and changes are traced in row order. Pin 26 stands
// here twice, once per supply, so a lookup needs both the supply and the pin.
constexpr std::array<RelayRow, 11> kRelays{{
    {Supply::kVcc, 20, reg::kHighAddressVccRelays, reg::kVccPin20},
    {Supply::kVcc, 26, reg::kHighAddressVccRelays, reg::kVccPin26},
    {Supply::kVcc, 28, reg::kHighAddressVccRelays, reg::kVccPin28},
    {Supply::kVcc, 30, reg::kHighAddressVccRelays, reg::kVccPin30},
    {Supply::kVcc, 32, reg::kVppRelays, reg::kVccPin32},
    {Supply::kVpp, 1, reg::kVppRelays, reg::kVppPin1},
    {Supply::kVpp, 3, reg::kVppRelays, reg::kVppPin3},
    {Supply::kVpp, 6, reg::kVppRelays, reg::kVppPin6},
    {Supply::kVpp, 8, reg::kVppRelays, reg::kVppPin8},
    {Supply::kVpp, 24, reg::kVppRelays, reg::kVppPin24},
    {Supply::kVpp, 26, reg::kVppRelays, reg::kVppPin26},
}};

// Returns views of string literals, because TraceEvent::name keeps only a view and the event may
// stay in the memory trace long after the call.
constexpr std::string_view SupplyName(Supply supply) {
  return supply == Supply::kVcc ? "VCC" : "VPP";
}

// Data bits 0-3 onto the status lines that carry them.
std::uint8_t NibbleOnStatus(std::uint8_t bits) {
  // The status bits that carry the nibble are not in ascending order, so a shift would not do.
  // With the header's order 6, 3, 4, 5, the nibble 0x5 (D0 and D2) becomes 0x50.
  std::uint8_t s = 0;
  if (bits & 0x01) s |= lpt::kNibbleBit0;
  if (bits & 0x02) s |= lpt::kNibbleBit1;
  if (bits & 0x04) s |= lpt::kNibbleBit2;
  if (bits & 0x08) s |= lpt::kNibbleBit3;
  return s;
}

std::string HexByte(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
  return text;
}

// Keeps a byte of zero apart from no value: 0x00 is written as "0x00", an empty optional as "off".
std::string OptionalHexByte(const std::optional<std::uint8_t>& value) {
  return value ? HexByte(*value) : "off";
}

// No pair means the fault is off, which is valid. Shifts by these line numbers later rely on the
// limit of 7.
bool PairValid(const std::optional<std::pair<std::uint8_t, std::uint8_t>>& pair) {
  if (!pair) return true;
  const auto [a, b] = *pair;
  return a < 8 && b < 8 && a != b;
}

bool CableLinesValid(const CableLineFaults& f, std::uint8_t lines) {
  return ((f.open | f.stuck_low | f.stuck_high) & ~lines) == 0;
}

// A line reads (sent & keep) | force at the cable's far end.
void CableMasks(const CableLineFaults& f, std::uint8_t open_levels, std::uint8_t& keep,
                std::uint8_t& force) {
  // Faulted bits leave `keep`, so what is sent no longer counts, and `force` alone gives their
  // level. For the status port with open = 0x88 and open levels 0x78, keep is 0x77 and force 0x08:
  // bit 3 reads 1, bit 7 reads 0. Taking stuck_low out last makes it win.
  keep = static_cast<std::uint8_t>(~(f.open | f.stuck_low | f.stuck_high));
  force = static_cast<std::uint8_t>(((f.open & open_levels) | f.stuck_high) & ~f.stuck_low);
}

// splitmix64: small, fast, and the same sequence from the same seed on every machine.
std::uint64_t NextDraw(std::uint64_t& state) {
  // The caller owns the state, which moves on by a fixed step per draw; the mixing below touches
  // only the result. The step comes before the mixing, so a seed of 0 works too. Overflow wraps,
  // as unsigned arithmetic does.
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The chip of an output register 0-10: the lower one carries 0, 2, 4.
constexpr int ChipOfRegister(std::uint8_t reg) {
  // Meant for output registers only. The lower chip's control register, 12, would come out as chip
  // 1 here, which is why Apply picks the chip of a control word itself.
  return reg < reg::kLowAddress ? 0 : 1;
}

constexpr bool IsOutputRegister(std::uint8_t reg) {
  return reg % 2 == 0 && reg <= reg::kData;
}

// The output registers a transfer to each register can change, bit r for register r: an output
// register itself, or a mode word to the chip that carries three of them.
constexpr std::array<std::uint16_t, 16> kOutputsMovedBy = [] {
  // Built from the register numbers: entry 2 holds 0x0004, the lower chip's control entry 0x0015
  // (registers 0, 2, 4) and the upper one's 0x0540 (6, 8, 10). Entries of other registers stay 0,
  // so a transfer to them moves nothing.
  std::array<std::uint16_t, 16> moved{};
  for (std::uint8_t r = 0; r <= reg::kData; r += 2) {
    moved[r] = static_cast<std::uint16_t>(1u << r);
    moved[ChipOfRegister(r) == 0 ? reg::kLower8255Control : reg::kUpper8255Control] |=
        static_cast<std::uint16_t>(1u << r);
  }
  return moved;
}();
// Both chips together, 0x0555; SetObserver uses it to drop interest bits that stand for no output
// register.
constexpr std::uint16_t kOutputRegisters =
    kOutputsMovedBy[reg::kLower8255Control] | kOutputsMovedBy[reg::kUpper8255Control];

}  // namespace

// Checks only the members that can hold an impossible value. The socket masks, the flags, the
// no-answer byte and the slow-PIC time may take any value of their type.
bool FaultsValid(const Faults& faults) {
  if (!PairValid(faults.data_swap) || !PairValid(faults.data_bridge)) return false;
  if (!CableLinesValid(faults.cable_data, kCableDataLines) ||
      !CableLinesValid(faults.cable_status, kCableStatusLines) ||
      !CableLinesValid(faults.cable_control, kCableControlLines))
    return false;
  // A rate of 0 is refused because "off" is the empty optional. At the upper limit each read
  // fails, since a draw modulo kMillion stays below kMillion.
  if (const auto& i = faults.data_intermittent)
    return i->line < 8 && i->rate_ppm > 0 && i->rate_ppm <= kMillion;
  return true;
}

std::string FaultMaskText(std::uint8_t mask) {
  return HexByte(mask);
}

// The order of the pair is kept: "3,4" and "4,3" act alike on the lines but compare as different
// faults, so changing one to the other is traced.
std::string LinePairText(const std::optional<std::pair<std::uint8_t, std::uint8_t>>& pair) {
  if (!pair) return "off";
  return std::to_string(pair->first) + "," + std::to_string(pair->second);
}

std::string IntermittentText(const std::optional<Intermittent>& intermittent) {
  if (!intermittent) return "off";
  // The rate in percent, with no more decimals than it has: 10000 ppm is "1", 5000 is "0.5".
  const std::uint32_t whole = intermittent->rate_ppm / 10000;
  // 12500 ppm gives whole 1 and fraction 2500, written as "1.25".
  std::uint32_t fraction = intermittent->rate_ppm % 10000;
  std::string percent = std::to_string(whole);
  if (fraction != 0) {
    char digits[8];
    // The zero padding holds the decimal place: 500 ppm has the fraction 500, becomes "0500", then
    // "05", and reads "0.05". Without it the text would say 0.5 percent.
    std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(fraction));
    std::string tail = digits;
    while (!tail.empty() && tail.back() == '0') tail.pop_back();
    percent += "." + tail;
  }
  return std::to_string(intermittent->line) + "," + percent + "," +
         std::to_string(intermittent->seed);
}

SimulatedProgrammer::SimulatedProgrammer(std::uint16_t port_base) : port_base_(port_base) {}

SimulatedProgrammer::~SimulatedProgrammer() = default;

// ---- Port seam ----

std::uint8_t SimulatedProgrammer::In(std::uint16_t port) {
  // A named object, so it lasts until the return and spans the whole operation, with the trace
  // writes, the pace sleep and the observer calls made on the way.
  const win::EmergencyPortOperation operation;
  BeginOperation();
  // The cast makes ports below the base wrap to large offsets: 0x377 against a base of 0x378 gives
  // 0xFFFF and falls to the default case.
  switch (static_cast<std::uint16_t>(port - port_base_)) {
    case lpt::kStatusOffset:
      // BeginOperation has already run the PIC up to the start of this slot, so an answer due
      // exactly now is seen by this read.
      return StatusByte();
    case lpt::kDataOffset:
      // The data and control ports read back the PC's own latches, so cable faults do not show
      // here; they act on what the box receives.
      return data_port_;
    case lpt::kControlOffset:
      return control_port_;
    default:
      return 0xFF;
  }
}

void SimulatedProgrammer::Out(std::uint16_t port, std::uint8_t value) {
  const win::EmergencyPortOperation operation;
  const std::uint64_t t = BeginOperation();
  switch (static_cast<std::uint16_t>(port - port_base_)) {
    case lpt::kDataOffset:
      // No Step here: the PIC looks at the data port only when its answer falls due, in Advance.
      // The byte must therefore stay on the port until then, not just until the request is made.
      data_port_ = value;
      break;
    case lpt::kControlOffset:
      control_port_ = value;
      // Only a control write can move the request line. It is judged at the slot's start, not at
      // the already advanced clock.
      Step(t);
      break;
    default:
      break;
  }
}

// ---- Clock ----

void SimulatedProgrammer::SetRealtime(bool realtime) {
  realtime_ = realtime;
  quiet_ticks_ = !realtime_ && observer_ != nullptr;
  // Real time counts from this moment. Without fresh origins, ten virtual seconds that passed in
  // instant mode would be slept off at the next check.
  if (realtime_)
    RestartPace();
  else
    next_pace_ns_ = quiet_ticks_ ? now_ns_ + kPaceIntervalNs : kNever;
}

void SimulatedProgrammer::SetObserver(SimObserver* observer) {
  observer_ = observer;
  // Asked once, here. An observer whose interest changes has to be set again.
  const SimObserver::Interest interest = observer ? observer->Follows() : SimObserver::Interest{};
  tell_every_transfer_ = interest.every_transfer;
  tell_next_transfer_ = true;
  told_outputs_ = interest.outputs & kOutputRegisters;
  // Starts from the present outputs, so the observer hears only of changes made after this call.
  for (std::uint8_t r = 0; r <= reg::kData; r += 2) told_output_[r / 2] = Output(r);
  quiet_ticks_ = !realtime_ && observer_ != nullptr;
  // In real-time mode the pace check is already running, with or without an observer, and keeps
  // its schedule.
  if (realtime_) return;
  next_pace_ns_ = quiet_ticks_ ? now_ns_ + kPaceIntervalNs : kNever;
}

void SimulatedProgrammer::AdvanceNs(std::uint64_t ns) {
  // Unlike a port operation, which runs the PIC to the start of its slot, this runs it to the new
  // time. One long step may complete several phases, but gives a single pace check.
  now_ns_ += ns;
  if (now_ns_ >= next_pace_ns_) KeepPace();
  if (now_ns_ >= due_ns_) Advance(now_ns_);
}

void SimulatedProgrammer::RestartPace() {
  // The two origins belong together: KeepPace compares time elapsed since each, so moving one
  // alone would look like a lead or a lag.
  wall_origin_ = std::chrono::steady_clock::now();
  pace_origin_ns_ = now_ns_;
  next_pace_ns_ = now_ns_ + kPaceIntervalNs;
}

void SimulatedProgrammer::KeepPace() {
  // Set before the observer is called, so that a SetObserver or SetRealtime made from TimePassed
  // has the last word on the next check. Counted from now, so a long jump leaves no backlog of
  // checks.
  next_pace_ns_ = now_ns_ + kPaceIntervalNs;
  if (observer_) observer_->TimePassed(now_ns_);
  if (!realtime_) return;
  const auto wall = std::chrono::steady_clock::now();
  const std::int64_t wall_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(wall - wall_origin_).count();
  const auto virtual_ns = static_cast<std::int64_t>(now_ns_ - pace_origin_ns_);
  if (virtual_ns > wall_ns) {
    // Lines still buffered from instant mode reach the file before the pause. The sleep is just
    // the lead: 5 ms of virtual time against 3.2 ms of wall time sleeps 1.8 ms.
    trace_file_.Flush();
    std::this_thread::sleep_for(std::chrono::nanoseconds(virtual_ns - wall_ns));
  } else if (wall_ns - virtual_ns > kMaxLagNs) {
    wall_origin_ = wall;
    pace_origin_ns_ = now_ns_;
  }
}

// ---- PIC ----

std::uint64_t SimulatedProgrammer::ResponseNs() const {
  // Read when a phase is scheduled; changing either time does not move an answer already due.
  return faults_.slow_pic_ns != 0 ? faults_.slow_pic_ns : pic_response_ns_;
}

void SimulatedProgrammer::Step(std::uint64_t t) {
  // Leaves phase and due time alone: with the cable off, an answer already scheduled still comes
  // due in Advance.
  if (faults_.no_answer || faults_.pic_never_idle) return;
  // The request is active low and judged by level, not by edge. That lets SetFaults and Advance
  // call Step again to pick up a request made while the PIC could not look.
  const bool request = (ControlAtBox() & lpt::kRequestReleased) == 0;
  if (phase_ == Phase::kIdle && request) {
    phase_ = Phase::kRequested;
    // With the default 41000 ns, a request written at 1000 ns is answered at 42000; a release
    // written at 43000 completes the transfer at 84000. In the other phases the PIC waits for its
    // timer or a chip, so the line is not looked at.
    due_ns_ = t + ResponseNs();
  } else if (phase_ == Phase::kTaken && !request) {
    phase_ = Phase::kReleased;
    due_ns_ = t + ResponseNs();
  }
}

void SimulatedProgrammer::Advance(std::uint64_t t) {
  // Handling one answer can schedule the next through Step, and that one may also be due by `t`,
  // hence the loop.
  while (due_ns_ <= t) {
    // Events carry the time they fell due, not the time of the operation that noticed them. The
    // due time is cleared first because the code below may set a new one, which clearing
    // afterwards would lose.
    const std::uint64_t at = due_ns_;
    due_ns_ = kNever;
    if (phase_ == Phase::kRequested) {
      // The PIC looks at the request line when it gets round to it; a request withdrawn in
      // the meantime is forgotten.
      const std::uint8_t control = ControlAtBox();
      if (!faults_.no_answer && (control & lpt::kRequestReleased) == 0) {
        // Register number and byte as the cable delivers them.
        taken_reg_ = control & lpt::kRegisterField;
        taken_value_ = static_cast<std::uint8_t>((data_port_ & data_keep_) | data_force_);
        status_ |= lpt::kPicAnswer;
        phase_ = Phase::kTaken;
      } else {
        phase_ = Phase::kIdle;
      }
      Step(at);
    } else if (phase_ == Phase::kReleased) {
      // No due time is set on this path, so the PIC stays here with its answer bit up until
      // SetFaults brings the chip back.
      if (ControlWordRefused(taken_reg_)) {
        phase_ = Phase::kHung;  // waits for an acknowledge that does not come
      } else {
        // Idle before Complete, because an observer told there may switch a fault, and SetFaults
        // then calls Step on this phase. The Step after it finds a request that was made while the
        // byte was being passed on.
        phase_ = Phase::kIdle;
        Complete(at);
        Step(at);
      }
    }
  }
}

bool SimulatedProgrammer::ControlWordRefused(std::uint8_t reg) const {
  return (reg == reg::kLower8255Control && faults_.lower_8255_dead) ||
         (reg == reg::kUpper8255Control && faults_.upper_8255_dead);
}

void SimulatedProgrammer::Complete(std::uint64_t t) {
  // Counted first, so the newest record sits at the count modulo kTransfersKept: the 16th transfer
  // goes to slot 0. LastTransfers relies on this.
  ++completed_transfers_;
  last_transfers_[completed_transfers_ % kTransfersKept] = {t, taken_reg_, taken_value_};
  // Must come before UpdateLines, which emits the line, relay and supply events that follow the
  // `reg` event.
  if (Tracing()) {
    TraceEvent e;
    e.time_ns = t;
    e.kind = TraceKind::kReg;
    e.number = taken_reg_;
    e.value = taken_value_;
    Emit(std::move(e));
  }
  // Most transfers re-send what a register already holds (the read-back, the delays); only a
  // change of an output can move a line.
  const bool moved = Apply(taken_reg_, taken_value_);
  if (moved) UpdateLines(t);
  std::uint8_t status = status_ & static_cast<std::uint8_t>(~lpt::kPicAnswer);
  // Sampled after UpdateLines, so the read-back shows the bus as this very transfer left it. With
  // 0xA5 on the bus, this register returns 5 and the VPP relay register returns 0xA.
  if (taken_reg_ == reg::kStrobeDac) {
    status = (status & ~kNibbleLines) | NibbleOnStatus(SampleDataBus(0x0F) & 0x0F);
  } else if (taken_reg_ == reg::kVppRelays) {
    status = (status & ~kNibbleLines) | NibbleOnStatus(SampleDataBus(0xF0) >> 4);
  }
  // The box's own state is finished before anyone is told. Stored after the notices, it would
  // overwrite what a fault switched by the observer did to the status.
  status_ = status;
  if (observer_ == nullptr) return;
  // In instant mode the transfers are news enough: the clock is told only once they stop.
  if (quiet_ticks_) next_pace_ns_ = t + kPaceIntervalNs;
  // An observer may act on the box when it is told (switch a fault, even go): each notice looks
  // whether it is still there.
  if (moved && (told_outputs_ & kOutputsMovedBy[taken_reg_]) != 0) TellOutputs(t, taken_reg_);
  if (tell_every_transfer_ && observer_) observer_->TransferCompleted(t, taken_reg_, taken_value_);
  if ((completed_transfers_ % kTransfersPerGlance == 0 || tell_next_transfer_) && observer_) {
    // Cleared before the call, so a TellNextTransfer made from inside TransfersPassed holds for
    // the transfer after this one.
    tell_next_transfer_ = false;
    observer_->TransfersPassed(t);
  }
}

void SimulatedProgrammer::TellOutputs(std::uint64_t t, std::uint8_t reg) {
  const std::uint16_t moved = told_outputs_ & kOutputsMovedBy[reg];
  for (std::uint8_t r = 0; r <= reg::kData; r += 2) {
    if ((moved >> r & 1u) == 0) continue;
    // Compared with what was last told, since a mode word touches three registers but may change
    // fewer: if only register 2 was nonzero, only register 2 is reported.
    const std::uint8_t output = Output(r);
    if (output == told_output_[r / 2]) continue;
    told_output_[r / 2] = output;
    if (observer_) observer_->OutputChanged(t, r, output);
  }
}

std::vector<TransferRecord> SimulatedProgrammer::LastTransfers(std::size_t count) const {
  // Early on, fewer records exist than the ring can hold, so both limits apply.
  const std::uint64_t kept = std::min<std::uint64_t>(completed_transfers_, kTransfersKept);
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, kept));
  std::vector<TransferRecord> last;
  last.reserve(count);
  // Walks back from the newest slot: after 18 transfers the order is 2, 1, 0, 15 and so on. `i`
  // stays below the completed count, so the subtraction cannot wrap.
  for (std::size_t i = 0; i < count; ++i)
    last.push_back(last_transfers_[(completed_transfers_ - i) % kTransfersKept]);
  return last;
}

bool SimulatedProgrammer::Apply(std::uint8_t reg, std::uint8_t value) {
  if (reg == reg::kLower8255Control || reg == reg::kUpper8255Control) {
    if ((value & kModeSetFlag) == 0) return false;  // bit set/reset: not used by this box
    const int chip = reg == reg::kLower8255Control ? 0 : 1;
    // A mode set clears the chip's outputs; only "all outputs" lets them drive the lines.
    live_[chip] = value == reg::k8255AllOutputs;
    for (std::size_t i = 0; i < latch_.size(); ++i)
      if (ChipOfRegister(static_cast<std::uint8_t>(2 * i)) == chip) latch_[i] = 0;
    return true;
  }
  if (!IsOutputRegister(reg) || !live_[ChipOfRegister(reg)] || latch_[reg / 2] == value)
    return false;
  // Reached only for a new value on a live chip. Skipping equal values loses no DAC edge, because
  // an edge needs a changed bit.
  latch_[reg / 2] = value;
  return true;
}

std::uint8_t SimulatedProgrammer::SampleDataBus(std::uint8_t nibble) {
  const auto& flaky = faults_.data_intermittent;
  if (!flaky) return socket_data_;
  const auto bit = static_cast<std::uint8_t>(1u << flaky->line);
  // One draw per read of the line, none for the other nibble: the rate is per read-back.
  if ((nibble & bit) == 0 || NextDraw(flicker_state_) % kMillion >= flaky->rate_ppm)
    return socket_data_;
  // Only the sampled copy is flipped: DataBus and the traced levels keep the true state. A draw
  // below the rate fails, so 10000 ppm hits 10000 of the 1000000 possible remainders.
  return static_cast<std::uint8_t>(socket_data_ ^ bit);
}

// ---- Lines ----

std::uint8_t SimulatedProgrammer::DataLinesAtSocket() const {
  // The faults apply in a fixed order: the swap lies ahead of the socket and comes first, then the
  // bridge, the chip in the socket and the shorts.
  auto lines = Output(reg::kData);
  if (faults_.data_swap) {
    const auto [a, b] = *faults_.data_swap;
    const unsigned bit_a = (lines >> a) & 1u;
    const unsigned bit_b = (lines >> b) & 1u;
    lines =
        static_cast<std::uint8_t>((lines & ~((1u << a) | (1u << b))) | (bit_a << b) | (bit_b << a));
  }
  if (faults_.data_bridge) {
    // Shorted lines: the one driven low pulls the other down with it.
    const auto [a, b] = *faults_.data_bridge;
    const auto both = static_cast<std::uint8_t>((1u << a) | (1u << b));
    if ((lines & both) != both) lines &= static_cast<std::uint8_t>(~both);
  }
  // While the lower chip is not live, Output gives 0, so both strobes count as low and the chip in
  // the socket takes part.
  const std::uint8_t strobes = Output(reg::kStrobeDac);
  if (faults_.chip_in_socket && (strobes & reg::kCE) == 0 && (strobes & reg::kOE) == 0)
    lines &= *faults_.chip_in_socket;
  // High before low, so that a line in both masks ends up low.
  lines |= faults_.data_stuck_high;
  lines &= static_cast<std::uint8_t>(~faults_.data_stuck_low);
  return lines;
}

void SimulatedProgrammer::UpdateLines(std::uint64_t t) {
  // Worked out first: the data rows below and the read-back in Complete and SampleDataBus use this
  // stored value.
  socket_data_ = DataLinesAtSocket();

  // Bit i stands for row i of kSocketPins, so the table may have at most 32 rows. Rows with a
  // negative register are driven by no output, and their bit stays 0.
  std::uint32_t levels = 0;
  for (std::size_t i = 0; i < kSocketPins.size(); ++i) {
    const SocketPin& p = kSocketPins[i];
    if (p.reg < 0) continue;
    const auto r = static_cast<std::uint8_t>(p.reg);
    const std::uint8_t source = r == reg::kData ? socket_data_ : Output(r);
    if (source & p.mask) levels |= 1u << i;
  }
  // The stored levels are updated below whether or not a trace runs, so one switched on later
  // reports changes from then on, not the whole state.
  if (levels != socket_levels_ && Tracing()) {
    const std::uint32_t changed = levels ^ socket_levels_;
    for (std::size_t i = 0; i < kSocketPins.size(); ++i) {
      if ((changed >> i & 1u) == 0) continue;
      TraceEvent e;
      e.time_ns = t;
      e.kind = TraceKind::kLine;
      e.name = kSocketPins[i].name;
      e.value = static_cast<int>(levels >> i & 1u);
      Emit(std::move(e));
    }
  }
  socket_levels_ = levels;

  std::uint16_t relays = 0;
  for (std::size_t i = 0; i < kRelays.size(); ++i)
    if (Output(kRelays[i].reg) & kRelays[i].mask) relays |= static_cast<std::uint16_t>(1u << i);
  // Compared before relays_ is overwritten, as with the socket lines.
  if (relays != relays_ && Tracing()) {
    const unsigned changed = relays ^ relays_;
    for (std::size_t i = 0; i < kRelays.size(); ++i) {
      if ((changed >> i & 1u) == 0) continue;
      TraceEvent e;
      e.time_ns = t;
      e.kind = TraceKind::kRelay;
      e.name = SupplyName(kRelays[i].supply);
      e.number = kRelays[i].pin;
      e.value = static_cast<int>(relays >> i & 1u);
      Emit(std::move(e));
    }
  }
  relays_ = relays;

  const std::uint8_t dac = Output(reg::kStrobeDac) & kDacLines;
  // Only a bit that was 0 at the last update and is 1 now counts. A call from SetFaults, with
  // outputs unchanged, therefore clocks nothing.
  const std::uint8_t rising = dac & static_cast<std::uint8_t>(~dac_lines_);
  dac_lines_ = dac;
  if (rising & reg::kDacClock)
    dac_shift_ = static_cast<std::uint16_t>(dac_shift_ << 1 | ((dac & reg::kDacData) ? 1 : 0));
  // Comes after the shift, so a transfer that raises clock and latch together includes its own
  // data bit. Bits enter highest first: 0x647D gives VCC code 100 (5.00 V) and VPP code 125 (12.50
  // V), traced as 500 and 1250 hundredths.
  if (rising & reg::kDacLatch) {
    vcc_code_ = static_cast<std::uint8_t>(dac_shift_ >> 8);
    vpp_code_ = static_cast<std::uint8_t>(dac_shift_ & 0xFF);
    if (Tracing()) {
      TraceEvent e;
      e.time_ns = t;
      e.kind = TraceKind::kSupply;
      e.name = SupplyName(Supply::kVcc);
      e.value = vcc_code_ * 5;  // 0.05 V per step, in hundredths
      // Passed as a copy because the event is reused for the second supply.
      Emit(e);
      e.name = SupplyName(Supply::kVpp);
      e.value = vpp_code_ * 10;  // 0.1 V per step
      Emit(std::move(e));
    }
  }
}

bool SimulatedProgrammer::LineLevel(std::string_view name) const {
  const SocketPin* p = FindSocketLine(name);
  if (p == nullptr || p->reg < 0) return false;
  // The row index is found by pointer distance, so FindSocketLine has to return an element of
  // kSocketPins itself.
  const auto i = static_cast<std::size_t>(p - kSocketPins.data());
  return (socket_levels_ >> i & 1u) != 0;
}

bool SimulatedProgrammer::RelayOn(Supply supply, int pin) const {
  for (std::size_t i = 0; i < kRelays.size(); ++i)
    if (kRelays[i].supply == supply && kRelays[i].pin == pin) return (relays_ >> i & 1u) != 0;
  return false;
}

// ---- Faults ----

bool SimulatedProgrammer::SetFaults(const Faults& faults) {
  // All or nothing: a set with one bad member changes no fault and traces nothing.
  if (!FaultsValid(faults)) return false;
  // After a port operation the clock stands at the end of its slot, while the PIC has run only to
  // the start. Answers due in between are finished under the old faults.
  if (now_ns_ >= due_ns_) Advance(now_ns_);
  const Faults old = faults_;
  faults_ = faults;

  // Fault events come before the line events that UpdateLines emits for the same change, so cause
  // precedes effect in the trace.
  if (Tracing()) {
    if (old.no_answer != faults.no_answer) EmitFault("NoAnswer", OptionalHexByte(faults.no_answer));
    if (old.pic_never_idle != faults.pic_never_idle)
      EmitFault("PicNeverIdle", faults.pic_never_idle ? "1" : "0");
    if (old.lower_8255_dead != faults.lower_8255_dead)
      EmitFault("Lower8255Dead", faults.lower_8255_dead ? "1" : "0");
    if (old.upper_8255_dead != faults.upper_8255_dead)
      EmitFault("Upper8255Dead", faults.upper_8255_dead ? "1" : "0");
    if (old.data_stuck_low != faults.data_stuck_low)
      EmitFault("DataStuckLow", HexByte(faults.data_stuck_low));
    if (old.data_stuck_high != faults.data_stuck_high)
      EmitFault("DataStuckHigh", HexByte(faults.data_stuck_high));
    if (old.data_swap != faults.data_swap) EmitFault("DataSwap", LinePairText(faults.data_swap));
    if (old.slow_pic_ns != faults.slow_pic_ns)
      EmitFault("SlowPicNs", std::to_string(faults.slow_pic_ns));
    if (old.chip_in_socket != faults.chip_in_socket)
      EmitFault("ChipInSocket", OptionalHexByte(faults.chip_in_socket));
    // The trace keeps the key by reference: literals only.
    const auto cable = [&](const CableLineFaults& was, const CableLineFaults& now,
                           std::string_view open, std::string_view low, std::string_view high) {
      if (was.open != now.open) EmitFault(open, FaultMaskText(now.open));
      if (was.stuck_low != now.stuck_low) EmitFault(low, FaultMaskText(now.stuck_low));
      if (was.stuck_high != now.stuck_high) EmitFault(high, FaultMaskText(now.stuck_high));
    };
    cable(old.cable_data, faults.cable_data, "CableDataOpen", "CableDataStuckLow",
          "CableDataStuckHigh");
    cable(old.cable_status, faults.cable_status, "CableStatusOpen", "CableStatusStuckLow",
          "CableStatusStuckHigh");
    cable(old.cable_control, faults.cable_control, "CableControlOpen", "CableControlStuckLow",
          "CableControlStuckHigh");
    if (old.data_bridge != faults.data_bridge)
      EmitFault("DataBridge", LinePairText(faults.data_bridge));
    if (old.data_intermittent != faults.data_intermittent)
      EmitFault("DataIntermittent", IntermittentText(faults.data_intermittent));
  }
  // Has to precede the Step below, which looks at the request line through the new cable masks.
  CableChanged(old);

  if (faults.pic_never_idle && !old.pic_never_idle) {
    // A hung PIC: whatever it was doing is lost; it comes back idle.
    phase_ = Phase::kIdle;
    // Done only when the fault is switched on; setting it again changes nothing. A transfer cut
    // off here does not complete later.
    due_ns_ = kNever;
    status_ &= static_cast<std::uint8_t>(~lpt::kPicAnswer);
  }
  if (phase_ == Phase::kHung && !ControlWordRefused(taken_reg_)) {
    // The chip has come back and takes the word it was offered.
    phase_ = Phase::kReleased;
    // Due at once, so Advance completes the held transfer within this call, by the same path as an
    // ordinary one.
    due_ns_ = now_ns_;
    Advance(now_ns_);
  }
  // Back on the cable or out of its hang, the PIC sees the request line as it stands.
  Step(now_ns_);
  // Socket faults change line levels without a transfer, so the lines are worked out here too. The
  // read-back bits in the status keep their old value until the next read-back transfer.
  UpdateLines(now_ns_);
  trace_file_.Flush();
  return true;
}

void SimulatedProgrammer::CableChanged(const Faults& old) {
  CableMasks(faults_.cable_data, kOpenDataLevels, data_keep_, data_force_);
  CableMasks(faults_.cable_status, kOpenStatusLevels, status_keep_, status_force_);
  CableMasks(faults_.cable_control, kOpenControlLevels, control_keep_, control_force_);
  // Switching some other fault, or setting the same intermittent line again, leaves the sequence
  // running. Switching it off and on starts it over from the seed.
  if (faults_.data_intermittent != old.data_intermittent && faults_.data_intermittent)
    flicker_state_ = faults_.data_intermittent->seed;
}

void SimulatedProgrammer::SetNoAnswer(std::optional<std::uint8_t> status) {
  // This and the setters below change one member of a copy and go through SetFaults, so tracing
  // and PIC handling stay in one place. Those that ignore its result cannot make a valid set
  // invalid.
  Faults f = faults_;
  f.no_answer = status;
  SetFaults(f);
}

void SimulatedProgrammer::SetPicNeverIdle(bool on) {
  Faults f = faults_;
  f.pic_never_idle = on;
  SetFaults(f);
}

void SimulatedProgrammer::Set8255Dead(Chip8255 chip, bool dead) {
  Faults f = faults_;
  (chip == Chip8255::kLower ? f.lower_8255_dead : f.upper_8255_dead) = dead;
  SetFaults(f);
}

void SimulatedProgrammer::SetDataStuckLow(std::uint8_t mask) {
  Faults f = faults_;
  f.data_stuck_low = mask;
  SetFaults(f);
}

void SimulatedProgrammer::SetDataStuckHigh(std::uint8_t mask) {
  Faults f = faults_;
  f.data_stuck_high = mask;
  SetFaults(f);
}

bool SimulatedProgrammer::SetDataSwap(int line_a, int line_b) {
  if (line_a < 0 || line_a > 7 || line_b < 0 || line_b > 7) return false;
  Faults f = faults_;
  f.data_swap = std::pair{static_cast<std::uint8_t>(line_a), static_cast<std::uint8_t>(line_b)};
  return SetFaults(f);
}

void SimulatedProgrammer::ClearDataSwap() {
  Faults f = faults_;
  f.data_swap.reset();
  SetFaults(f);
}

void SimulatedProgrammer::SetSlowPicNs(std::uint64_t ns) {
  Faults f = faults_;
  f.slow_pic_ns = ns;
  SetFaults(f);
}

void SimulatedProgrammer::SetChipInSocket(std::optional<std::uint8_t> data) {
  // The byte can only pull lines down, so 0xFF acts on the bus like an empty socket.
  Faults f = faults_;
  f.chip_in_socket = data;
  SetFaults(f);
}

bool SimulatedProgrammer::SetCableData(const CableLineFaults& lines) {
  Faults f = faults_;
  f.cable_data = lines;
  return SetFaults(f);
}

bool SimulatedProgrammer::SetCableStatus(const CableLineFaults& lines) {
  Faults f = faults_;
  f.cable_status = lines;
  return SetFaults(f);
}

bool SimulatedProgrammer::SetCableControl(const CableLineFaults& lines) {
  Faults f = faults_;
  f.cable_control = lines;
  return SetFaults(f);
}

bool SimulatedProgrammer::SetDataBridge(int line_a, int line_b) {
  // Checked before narrowing, as in SetDataSwap.
  if (line_a < 0 || line_a > 7 || line_b < 0 || line_b > 7) return false;
  Faults f = faults_;
  f.data_bridge = std::pair{static_cast<std::uint8_t>(line_a), static_cast<std::uint8_t>(line_b)};
  return SetFaults(f);
}

void SimulatedProgrammer::ClearDataBridge() {
  Faults f = faults_;
  f.data_bridge.reset();
  SetFaults(f);
}

bool SimulatedProgrammer::SetDataIntermittent(std::optional<Intermittent> intermittent) {
  Faults f = faults_;
  f.data_intermittent = intermittent;
  return SetFaults(f);
}

// ---- Trace ----

void SimulatedProgrammer::Emit(TraceEvent event) {
  if (trace_file_.is_open()) {
    // The formatter's limit includes its NUL, and the line end takes that place. Append gets the
    // length, so no NUL is needed.
    char line[kTraceLineMax + 1];
    std::size_t n = FormatTraceLine(event, line, kTraceLineMax);
    line[n++] = '\n';
    trace_file_.Append(line, n);
    if (realtime_) trace_file_.Flush();
  }
  // Last, because the move empties the event that the file line is formatted from.
  if (memory_trace_) trace_.push_back(std::move(event));
}

void SimulatedProgrammer::EmitFault(std::string_view key, std::string value) {
  TraceEvent e;
  // Stamped with the current clock, whereas transfer events carry the time their answer fell due.
  e.time_ns = now_ns_;
  e.kind = TraceKind::kFault;
  e.name = key;
  e.text = std::move(value);
  Emit(std::move(e));
}

std::vector<std::string> SimulatedProgrammer::TraceLines() const {
  std::vector<std::string> lines;
  lines.reserve(trace_.size());
  // The memory trace stores events and turns them into text only here, so it works without a trace
  // file.
  for (const TraceEvent& e : trace_) lines.push_back(FormatTraceLine(e));
  return lines;
}

bool SimulatedProgrammer::OpenTraceFile(const std::string& path) {
  return trace_file_.Open(path);
}

void SimulatedProgrammer::CloseTraceFile() {
  trace_file_.Close();
}

void SimulatedProgrammer::FlushTraceFile() {
  trace_file_.Flush();
}

void SimulatedProgrammer::EnterEmergency() {
  // From here on the notices are skipped, because each one tests this pointer first.
  observer_ = nullptr;
  realtime_ = false;
  // Keeps BeginOperation and AdvanceNs out of KeepPace, so nothing sleeps, while the PIC goes on
  // answering. Leaving real-time mode also ends the flush after each line, which is why the caller
  // has to flush at the end.
  next_pace_ns_ = kNever;
  trace_file_.EnterEmergency();
}

}  // namespace sim
