// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated programmer: the box on the printer port, behind the port seam like any other
// backend.
//
// What it models, in the box's own terms:
//
//   PIC       takes one byte per transfer over the four-phase handshake. Idle, status bit 7
//             reads 0. When the control port's request line (bit 0) goes low, the PIC answers
//             after its response time: it latches the data port and the register number from
//             control bits 1-3 and raises status bit 7. When the request line is released it
//             passes the byte on, again after its response time, and drops bit 7. At that moment
//             a transfer to register 4 puts data lines D0-D3 on status bits 6, 3, 4, 5, one to
//             register 8 puts D4-D7 there; other transfers leave those four bits alone. Status
//             bits 0-2 read 0.
//   8255s     two chips. The lower one (control word through register 12) carries registers
//             0, 2, 4 on its ports A, B, C; the upper one (register 14) carries 6, 8, 10. After
//             power-up both have their ports as inputs: the socket lines are undriven (level 0)
//             and port writes are dropped. The mode word 0x80 (mode 0, all outputs) clears the
//             chip's three outputs to 0 and makes them follow every later write. Any other
//             mode word turns the chip's outputs off again; bit set/reset words (bit 7 clear)
//             are ignored.
//   relays    VCC to socket pins 20, 26, 28, 30 (register 0 bits 4-7) and 32 (register 8
//             bit 7); VPP to pins 1, 3, 6, 8, 24, 26 (register 8 bits 0-5).
//   DAC       a 16-bit shift register on register 4: bit 1 is shifted in on every rising edge of
//             bit 0 (clock); a rising edge of bit 2 (latch) takes the first eight bits shifted as
//             the VCC code and the last eight as the VPP code. VCC volts = code / 20, VPP volts
//             = code / 10.
//   socket    the 30 signal lines of the socket table follow the 8255 outputs; the data lines
//             pass the faults below on their way to the socket, and the PIC reads the data bus
//             back from the socket side.
//
// Time is virtual. Every port operation takes `port_access_ns` and happens at the start of its
// slot; the PIC's answers come `pic_response_ns` after the request and the release it answers.
// With the defaults (1000 ns, 41000 ns) one transfer of the link takes 85 us. In real-time
// mode the simulator sleeps whenever its virtual clock has run ahead of the wall clock, checked
// once per millisecond of virtual time; in instant mode (the default) it never sleeps.
//
// Only the three registers at the port base belong to the box; every other port is an empty
// bus (reads 0xFF, writes dropped), and still takes its access time.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "box/register_map.h"
#include "platform/port/port_io.h"
#include "sim/sim_observer.h"
#include "sim/sim_trace.h"

namespace sim {

inline constexpr std::uint16_t kDefaultPortBase = 0x378;
inline constexpr std::uint64_t kDefaultPortAccessNs = 1000;
inline constexpr std::uint64_t kDefaultPicResponseNs = 41000;

enum class Chip8255 { kLower, kUpper };
enum class Supply { kVcc, kVpp };

// The printer-port lines of one port register, as the cable carries them between the PC and
// the box: bit n for register bit n, in the register's own terms (what the program writes and
// reads, not the level on the pin).
//
// A line that is stuck reads at its far end at that level whatever is sent. A line that is
// open (a broken wire, a pin bent out of its socket) floats high at the end that receives it,
// as an open TTL input does; on the lines a PC's port inverts (the request line, register bits
// 1 and 3 of the control register, the handshake answer) the register then reads 0, on every
// other line 1. Where a line is both, stuck low wins over stuck high, and both over open.
struct CableLineFaults {
  std::uint8_t open = 0;
  std::uint8_t stuck_low = 0;
  std::uint8_t stuck_high = 0;

  bool operator==(const CableLineFaults&) const = default;
};

// The cable lines the link uses, per port register.
inline constexpr std::uint8_t kCableDataLines = 0xFF;     // D0-D7, PC to box, pins 2-9
inline constexpr std::uint8_t kCableStatusLines = 0xF8;   // bits 3-7, box to PC
inline constexpr std::uint8_t kCableControlLines = 0x0F;  // bits 0-3, PC to box
// What an open line reads as in its register, bit by bit (see CableLineFaults).
inline constexpr std::uint8_t kOpenDataLevels = 0xFF;
inline constexpr std::uint8_t kOpenStatusLevels = 0x78;   // bit 7 (Busy) is inverted by the port
inline constexpr std::uint8_t kOpenControlLevels = 0x04;  // bits 0, 1 and 3 are inverted

// A socket data line with a loose contact: each time the PIC reads it back, it reads the wrong
// level with the probability `rate_ppm` (millionths: 10000 is 1 %). The draws come from a
// generator started from `seed` whenever the fault is switched, so the same run of transfers
// gives the same failures.
struct Intermittent {
  std::uint8_t line = 0;  // D0-D7
  std::uint32_t rate_ppm = 0;
  std::uint64_t seed = 1;

  bool operator==(const Intermittent&) const = default;
};
inline constexpr std::uint32_t kMillion = 1'000'000;

// One transfer the PIC completed: its virtual time, the register and the byte it took.
struct TransferRecord {
  std::uint64_t time_ns = 0;
  std::uint8_t reg = 0;
  std::uint8_t value = 0;

  bool operator==(const TransferRecord&) const = default;
};

// Faults that can be switched at any time. Keys in the trace and the settings file are given
// with each member.
struct Faults {
  // NoAnswer: no programmer on the cable. The status port reads this byte, the box sees none
  // of the port writes (it keeps its state and finishes what it was doing).
  std::optional<std::uint8_t> no_answer;
  // PicNeverIdle: status bit 7 reads 1 and the PIC takes no request. Switched off, the PIC
  // starts afresh, idle.
  bool pic_never_idle = false;
  // Lower8255Dead, Upper8255Dead: the chip does not take its control word. The PIC waits for
  // it with status bit 7 held at 1 and takes no further request until the fault is switched
  // off; then the chip takes the word and the transfer completes.
  bool lower_8255_dead = false;
  bool upper_8255_dead = false;
  // DataStuckLow, DataStuckHigh: data lines D0-D7 (bit n = Dn) shorted low or high at the
  // socket. Low wins where both are set.
  std::uint8_t data_stuck_low = 0;
  std::uint8_t data_stuck_high = 0;
  // DataSwap: two data lines crossed between the 8255 and the socket (line numbers 0-7, not
  // equal).
  std::optional<std::pair<std::uint8_t, std::uint8_t>> data_swap;
  // SlowPicNs: the PIC answers each phase after this time instead of its response time; 0 = off.
  std::uint64_t slow_pic_ns = 0;
  // ChipInSocket: a chip left in the socket. While CE and OE are both low it drives this byte
  // onto the data lines; where it drives 0 against an 8255 driving 1, the line is 0.
  std::optional<std::uint8_t> chip_in_socket;

  // The cable between the PC's printer port and the box.
  // CableDataOpen, CableDataStuckLow, CableDataStuckHigh: the eight data lines (the byte the
  // PIC takes for every register).
  CableLineFaults cable_data;
  // CableStatusOpen, ...StuckLow, ...StuckHigh: status bits 3-7, the read-back nibble (bits 6,
  // 3, 4, 5) and the handshake answer (bit 7). Other bits are no lines of the link.
  CableLineFaults cable_status;
  // CableControlOpen, ...StuckLow, ...StuckHigh: control bits 0-3, the request line (bit 0)
  // and the register number (bits 1-3).
  CableLineFaults cable_control;
  // DataBridge: two socket data lines shorted together (line numbers 0-7, not equal): where
  // either is driven low, both are low.
  std::optional<std::pair<std::uint8_t, std::uint8_t>> data_bridge;
  // DataIntermittent: a socket data line that fails now and then when it is read back.
  std::optional<Intermittent> data_intermittent;

  bool operator==(const Faults&) const = default;
};

// True when the fault set is one the box can take: a swap or bridge of two different lines
// 0-7, cable faults only on the lines of the link, an intermittent line 0-7 with a rate above
// 0 and at most 1000000 ppm.
bool FaultsValid(const Faults& faults);

// The settings file's and the trace's text of the new-style values: a mask as "0x20", a pair of
// lines as "3,4", an intermittent line as "<line>,<percent>,<seed>" ("3,1,7", "3,0.5,7").
std::string FaultMaskText(std::uint8_t mask);
std::string LinePairText(const std::optional<std::pair<std::uint8_t, std::uint8_t>>& pair);
std::string IntermittentText(const std::optional<Intermittent>& intermittent);

class SimulatedProgrammer final : public win::PortIo {
 public:
  explicit SimulatedProgrammer(std::uint16_t port_base = kDefaultPortBase);
  ~SimulatedProgrammer() override;
  SimulatedProgrammer(const SimulatedProgrammer&) = delete;
  SimulatedProgrammer& operator=(const SimulatedProgrammer&) = delete;

  // ---- The port seam ----
  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;

  // ---- Set-up ----
  void SetPortBase(std::uint16_t base) { port_base_ = base; }
  std::uint16_t port_base() const { return port_base_; }
  // At least 1 ns: a port operation that took no time would leave the PIC no time to answer.
  void SetPortAccessNs(std::uint64_t ns) { port_access_ns_ = ns == 0 ? 1 : ns; }
  std::uint64_t port_access_ns() const { return port_access_ns_; }
  void SetPicResponseNs(std::uint64_t ns) { pic_response_ns_ = ns; }
  std::uint64_t pic_response_ns() const { return pic_response_ns_; }
  void SetRealtime(bool realtime);
  bool realtime() const { return realtime_; }

  // ---- Virtual clock ----
  std::uint64_t NowNs() const { return now_ns_; }
  // Lets virtual time pass without a port operation (the PIC goes on with its work).
  void AdvanceNs(std::uint64_t ns);

  // ---- Faults ----
  // Returns false (and changes nothing) when !FaultsValid(faults). Every key that changes gets
  // a trace event.
  bool SetFaults(const Faults& faults);
  const Faults& faults() const { return faults_; }
  void SetNoAnswer(std::optional<std::uint8_t> status);
  void SetPicNeverIdle(bool on);
  void Set8255Dead(Chip8255 chip, bool dead);
  void SetDataStuckLow(std::uint8_t mask);
  void SetDataStuckHigh(std::uint8_t mask);
  // False when a line is outside 0-7 or both are the same.
  bool SetDataSwap(int line_a, int line_b);
  void ClearDataSwap();
  void SetSlowPicNs(std::uint64_t ns);
  void SetChipInSocket(std::optional<std::uint8_t> data);
  // False for lines outside the link's lines of that register (changes nothing then).
  bool SetCableData(const CableLineFaults& lines);
  bool SetCableStatus(const CableLineFaults& lines);
  bool SetCableControl(const CableLineFaults& lines);
  // False when a line is outside 0-7 or both are the same.
  bool SetDataBridge(int line_a, int line_b);
  void ClearDataBridge();
  // False for a line outside 0-7 or a rate of 0 or above 1000000 ppm.
  bool SetDataIntermittent(std::optional<Intermittent> intermittent);

  // ---- What the box shows ----
  bool ChipLive(Chip8255 chip) const { return live_[ChipIndex(chip)]; }
  // What the 8255 drives for output register 0-10 (0 while its chip is not live).
  std::uint8_t Output(std::uint8_t reg) const {
    if (reg % 2 != 0 || reg > reg::kData || !live_[reg < reg::kLowAddress ? 0 : 1]) return 0;
    return latch_[reg / 2];
  }
  // Level of a socket signal line by its name on the socket (A0-A19, D0-D7, CE, OE); false for
  // any other name.
  bool LineLevel(std::string_view name) const;
  // All socket line levels, bit i for row i of kSocketPins.
  std::uint32_t SocketLevels() const { return socket_levels_; }
  // The data lines as they stand at the socket (bit n = Dn), as the PIC reads them back.
  std::uint8_t DataBus() const { return socket_data_; }
  bool RelayOn(Supply supply, int pin) const;
  std::uint8_t VccDacCode() const { return vcc_code_; }
  std::uint8_t VppDacCode() const { return vpp_code_; }
  double VccVolts() const { return vcc_code_ / 20.0; }
  double VppVolts() const { return vpp_code_ / 10.0; }
  // Count of transfers the PIC has completed.
  std::uint64_t CompletedTransfers() const { return completed_transfers_; }
  // The last `count` of them (at most kTransfersKept), newest first. The box keeps them with or
  // without a trace, so that a window onto it can list them without hearing of each.
  static constexpr std::size_t kTransfersKept = 16;
  std::vector<TransferRecord> LastTransfers(std::size_t count) const;

  // ---- Observer ----
  // One watcher (null: none), told of what it follows (SimObserver::Follows, asked here), of
  // the transfers every kTransfersPerGlance and of the passing clock. The caller keeps
  // ownership and removes it before it goes away.
  void SetObserver(SimObserver* observer);
  SimObserver* observer() const { return observer_; }
  // The observer is told of the next completed transfer as well (TransfersPassed): one that
  // has caught up with the box hears at once when it moves again.
  void TellNextTransfer() { tell_next_transfer_ = true; }

  // ---- Trace ----
  // In-memory trace, off by default so that long runs do not grow without bound.
  void SetMemoryTrace(bool on) { memory_trace_ = on; }
  const std::vector<TraceEvent>& Trace() const { return trace_; }
  std::vector<std::string> TraceLines() const;
  void ClearTrace() { trace_.clear(); }
  // Appends one line per event to `path` from now on (a regular file only; see TraceFile).
  // Returns false when the file cannot be opened (tracing to a file is then off). In real-time mode
  // every line is flushed at once, so the file can be watched while the program runs; in instant
  // mode it is buffered.
  bool OpenTraceFile(const std::string& path);
  // Why the last OpenTraceFile failed (see TraceFile::open_error).
  const std::string& TraceOpenError() const { return trace_file_.open_error(); }
  void CloseTraceFile();
  void FlushTraceFile();

  // ---- Emergency ----
  // Readies the box for the emergency switch-off of a crashed program: no observer is told
  // anything any more (the window onto the box belongs to the window system), the clock no
  // longer sleeps to keep pace, and the trace is written without the stream's lock. For the
  // emergency port's hooks (platform/port/emergency_port.h); FlushTraceFile afterwards.
  void EnterEmergency();

 private:
  enum class Phase : std::uint8_t { kIdle, kRequested, kTaken, kReleased, kHung };
  static constexpr std::uint64_t kNever = UINT64_MAX;

  static constexpr int ChipIndex(Chip8255 chip) { return chip == Chip8255::kLower ? 0 : 1; }

  // The port operation's slot on the virtual clock: returns its time and moves the clock on.
  std::uint64_t BeginOperation() {
    const std::uint64_t t = now_ns_;
    now_ns_ += port_access_ns_;
    if (now_ns_ >= next_pace_ns_) KeepPace();
    if (t >= due_ns_) Advance(t);
    return t;
  }
  std::uint8_t StatusByte() const {
    std::uint8_t s = status_;
    if (faults_.no_answer)
      s = *faults_.no_answer;
    else if (faults_.pic_never_idle)
      s = static_cast<std::uint8_t>(status_ | lpt::kPicAnswer);
    return static_cast<std::uint8_t>((s & status_keep_) | status_force_);
  }
  // The control port as the PIC sees it at its end of the cable.
  std::uint8_t ControlAtBox() const {
    return static_cast<std::uint8_t>((control_port_ & control_keep_) | control_force_);
  }
  // Works out the cable's masks and starts the intermittent line's generator afresh.
  void CableChanged(const Faults& old);
  // The socket data bus as the PIC samples the lines of `nibble` for the read-back.
  std::uint8_t SampleDataBus(std::uint8_t nibble);

  // Once per millisecond of virtual time in real-time mode: tells the observer, sleeps off a
  // lead over the wall clock. In instant mode with an observer: tells it, once per millisecond
  // of virtual time in which no transfer completed.
  void KeepPace();
  void RestartPace();
  bool Tracing() const { return memory_trace_ || trace_file_.is_open(); }
  void Emit(TraceEvent event);
  void EmitFault(std::string_view key, std::string value);

  std::uint64_t ResponseNs() const;
  // Looks at the request line as it is at time `t`.
  void Step(std::uint64_t t);
  // Runs the PIC's timed answers that fall due at or before `t`.
  void Advance(std::uint64_t t);
  bool ControlWordRefused(std::uint8_t reg) const;
  void Complete(std::uint64_t t);
  // Tells the observer of each output it follows that the transfer to `reg` has changed.
  void TellOutputs(std::uint64_t t, std::uint8_t reg);
  // Puts the byte into the chips; true when an output may have changed.
  bool Apply(std::uint8_t reg, std::uint8_t value);
  // Brings lines, relays and DAC up to date with the outputs and faults, tracing each change.
  void UpdateLines(std::uint64_t t);
  std::uint8_t DataLinesAtSocket() const;

  // Set-up.
  std::uint16_t port_base_ = kDefaultPortBase;
  std::uint64_t port_access_ns_ = kDefaultPortAccessNs;
  std::uint64_t pic_response_ns_ = kDefaultPicResponseNs;
  bool realtime_ = false;

  // Clock and pace.
  std::uint64_t now_ns_ = 0;
  std::uint64_t next_pace_ns_ = kNever;  // kNever: no pace to keep, nobody to tell
  // Instant mode with an observer: each completed transfer puts the next tick off.
  bool quiet_ticks_ = false;
  std::uint64_t pace_origin_ns_ = 0;
  std::chrono::steady_clock::time_point wall_origin_{};

  // The printer port's own latches, as the PC wrote them. The request line starts released, so
  // a box that has only just been switched on sees no request before the PC makes one.
  std::uint8_t data_port_ = 0;
  std::uint8_t control_port_ = lpt::kRequestReleased;

  // PIC.
  Phase phase_ = Phase::kIdle;
  std::uint64_t due_ns_ = kNever;
  std::uint8_t status_ = 0;
  std::uint8_t taken_reg_ = 0;
  std::uint8_t taken_value_ = 0;
  std::uint64_t completed_transfers_ = 0;
  std::array<TransferRecord, kTransfersKept> last_transfers_{};

  // 8255s: output latches of registers 0-10 (index reg / 2), and whether each chip drives.
  std::array<std::uint8_t, 6> latch_{};
  std::array<bool, 2> live_{};

  // What the lines show, kept to see changes.
  std::uint32_t socket_levels_ = 0;
  std::uint8_t socket_data_ = 0;
  std::uint16_t relays_ = 0;  // bit i for row i of the relay table
  std::uint8_t dac_lines_ = 0;
  std::uint16_t dac_shift_ = 0;
  std::uint8_t vcc_code_ = 0;
  std::uint8_t vpp_code_ = 0;

  Faults faults_;
  // The cable's faults as masks: a line reads (sent & keep) | force at its far end.
  std::uint8_t data_keep_ = 0xFF, data_force_ = 0;
  std::uint8_t status_keep_ = 0xFF, status_force_ = 0;
  std::uint8_t control_keep_ = 0xFF, control_force_ = 0;
  std::uint64_t flicker_state_ = 0;

  SimObserver* observer_ = nullptr;
  bool tell_every_transfer_ = false;
  bool tell_next_transfer_ = false;
  std::uint16_t told_outputs_ = 0;  // bit r for output register r
  // What each output register followed drove when the observer was last told (index reg / 2).
  std::array<std::uint8_t, 6> told_output_{};

  // Trace.
  bool memory_trace_ = false;
  std::vector<TraceEvent> trace_;
  TraceFile trace_file_;
};

}  // namespace sim
