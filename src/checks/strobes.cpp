// SPDX-License-Identifier: GPL-3.0-or-later
#include "checks/strobes.h"

#include <string>

#include "checks/test_clock.h"
#include "link/link.h"

namespace checks {

namespace {

// Cycles per pass of the bar: 50 ticks of 1000, 300, 30 and 3 cycles.
constexpr std::uint32_t kFastStrobePass = 50000;
constexpr std::uint32_t kStrobe100usPass = 15000;
constexpr std::uint32_t kStrobe1msPass = 1500;
constexpr std::uint32_t kStrobe10msPass = 150;

constexpr std::uint8_t Cleared(std::uint8_t byte, std::uint8_t bit) {
  return static_cast<std::uint8_t>(byte & ~bit);
}

// The cycles of a strobe in passes: a progress step per cycle, and after the last cycle of a
// pass the progress from 0 again.
class Passes {
 public:
  Passes(RunContext& run, std::uint32_t pass, std::uint32_t passes)
      : run_(run), pass_(pass), passes_(passes) {
    run_.PrepareProgress(pass_);
  }

  // One cycle done; false when the last pass asked for is complete.
  bool CycleDone() {
    ++cycles;
    ++cycle_;
    run_.StepProgress();
    if (cycle_ == pass_) {
      run_.PrepareProgress(pass_);
      cycle_ = 0;
      run_.RestartProgress();
      if (++passes_done_ == passes_) return false;
    }
    return true;
  }

  std::uint32_t cycles = 0;

 private:
  RunContext& run_;
  std::uint32_t pass_;
  std::uint32_t passes_;
  std::uint32_t cycle_ = 0;
  std::uint32_t passes_done_ = 0;
};

TestRecord Ended(TestRecord record, const TestClock& clock, RunContext& run, int result,
                 std::uint32_t cycles) {
  record.link_result = result;
  record.passed = result == kLinkOk;
  record.sent = cycles;
  record.cancelled = run.CancelRequested() != 0;
  record.seconds = clock.Seconds();
  if (result != kLinkOk) {
    Finding finding;
    finding.kind = FindingKind::kNotAnswering;
    finding.samples = cycles;
    finding.also = {AlsoFits::kHandshakeLine};
    record.findings.push_back(finding);
  }
  return record;
}

TestRecord TimedStrobe(RunContext& run, const char* name, std::uint32_t total, std::uint32_t pulses,
                       std::uint32_t passes) {
  TestClock clock;
  std::uint8_t& reg4 = ShadowRegs[reg::kStrobeDac];
  Passes cycles(run, total, passes);
  do {
    // A failed CE transfer has shown its message; the pulses tell whether the programmer is
    // still there.
    reg4 = Cleared(reg4, reg::kCE);
    WriteReg(reg::kStrobeDac, reg4);
    if (TimingPulses(pulses) != kLinkOk)
      return Ended(TestRecord(name), clock, run, kLinkEndedEarly, cycles.cycles);
    reg4 |= reg::kCE;
    WriteReg(reg::kStrobeDac, reg4);
    if (!cycles.CycleDone()) break;
  } while (run.CancelRequested() == 0);
  reg4 = Cleared(reg4, reg::kCE);
  WriteReg(reg::kStrobeDac, reg4);
  run.RestartProgress();
  return Ended(TestRecord(name), clock, run, kLinkOk, cycles.cycles);
}

}  // namespace

TestRecord FastStrobe(RunContext& run, int selector, std::uint32_t passes) {
  TestClock clock;
  const char* name = selector == 1 ? "CE Fast" : "OE Fast";
  const std::uint8_t line = selector == 1 ? reg::kCE : reg::kOE;
  std::uint8_t& reg4 = ShadowRegs[reg::kStrobeDac];
  Passes cycles(run, kFastStrobePass, passes);
  do {
    reg4 |= line;
    if (const int result = WriteReg(reg::kStrobeDac, reg4); result != kLinkOk)
      return Ended(TestRecord(name), clock, run, result, cycles.cycles);
    reg4 = Cleared(reg4, line);
    if (const int result = WriteReg(reg::kStrobeDac, reg4); result != kLinkOk)
      return Ended(TestRecord(name), clock, run, result, cycles.cycles);
    if (!cycles.CycleDone()) break;
  } while (run.CancelRequested() == 0);
  // Each cycle ends with the line low: nothing to close.
  run.RestartProgress();
  return Ended(TestRecord(name), clock, run, kLinkOk, cycles.cycles);
}

TestRecord TimedStrobe100us(RunContext& run, std::uint32_t passes) {
  // One pulse whatever the correction: the shortest train there is.
  return TimedStrobe(run, "CE 100us", kStrobe100usPass, 1, passes);
}

TestRecord TimedStrobe1ms(RunContext& run, std::uint32_t passes) {
  return TimedStrobe(run, "CE 1ms", kStrobe1msPass, ScaleMicros(1000), passes);
}

TestRecord TimedStrobe10ms(RunContext& run, std::uint32_t passes) {
  return TimedStrobe(run, "CE 10ms", kStrobe10msPass, ScaleMicros(10000), passes);
}

}  // namespace checks
