// The strobes of the "Timing" group: CE or OE toggled as fast as the link goes ("CE Fast",
// "OE Fast"), and CE held low for a nominal 100 us, 1 ms or 10 ms, timed by pulses on the
// timing line, with one transfer high in between ("CE 100us", "CE 1ms", "CE 10ms").
//
// A strobe runs until "Abbrechen", pass after pass of the progress bar; the bar advances every
// fiftieth of a pass, and only there are messages dispatched, so a cancel always ends a run
// after a whole number of ticks. Every change goes through the register-4 shadow, so the other
// bits of the register (the other strobe line, the DAC lines) go out unchanged.
#include "link/link.h"
#include "ui/panel_dlg.h"

namespace {

// Cycles per pass of the bar: 50 ticks of 1000, 300, 30 and 3 cycles.
constexpr std::uint32_t kFastStrobePass = 50000;
constexpr std::uint32_t kStrobe100usPass = 15000;
constexpr std::uint32_t kStrobe1msPass = 1500;
constexpr std::uint32_t kStrobe10msPass = 150;

constexpr std::uint8_t Cleared(std::uint8_t byte, std::uint8_t bit) {
  return static_cast<std::uint8_t>(byte & ~bit);
}

// One cycle done: a progress step, and after the last cycle of a pass the bar from 0 again.
void CycleDone(CPanelDlg& panel, std::uint32_t& cycle, std::uint32_t pass) {
  ++cycle;
  panel.StepProgress();
  if (cycle == pass) {
    panel.PrepareProgress(pass);
    cycle = 0;
    panel.Progress.SetPos(0);
  }
}

}  // namespace

int CPanelDlg::FastStrobe(int selector) {
  const std::uint8_t line = selector == 1 ? reg::kCE : reg::kOE;
  std::uint8_t& reg4 = ShadowRegs[reg::kStrobeDac];
  PrepareProgress(kFastStrobePass);
  std::uint32_t cycle = 0;
  do {
    reg4 |= line;
    if (const int result = WriteReg(reg::kStrobeDac, reg4); result != kLinkOk) return result;
    reg4 = Cleared(reg4, line);
    if (const int result = WriteReg(reg::kStrobeDac, reg4); result != kLinkOk) return result;
    CycleDone(*this, cycle, kFastStrobePass);
  } while (CancelRequested == 0);
  // Each cycle ends with the line low: nothing to close.
  Progress.SetPos(0);
  return kLinkOk;
}

int CPanelDlg::TimedStrobe(std::uint32_t total, std::uint32_t pulses) {
  std::uint8_t& reg4 = ShadowRegs[reg::kStrobeDac];
  PrepareProgress(total);
  std::uint32_t cycle = 0;
  do {
    // A failed CE transfer has shown its message; the pulses tell whether the programmer is
    // still there.
    reg4 = Cleared(reg4, reg::kCE);
    WriteReg(reg::kStrobeDac, reg4);
    if (TimingPulses(pulses) != kLinkOk) return kLinkEndedEarly;
    reg4 |= reg::kCE;
    WriteReg(reg::kStrobeDac, reg4);
    CycleDone(*this, cycle, total);
  } while (CancelRequested == 0);
  reg4 = Cleared(reg4, reg::kCE);
  WriteReg(reg::kStrobeDac, reg4);
  Progress.SetPos(0);
  return kLinkOk;
}

int CPanelDlg::TimedStrobe100us() {
  // One pulse whatever the correction: the shortest train there is.
  return TimedStrobe(kStrobe100usPass, 1);
}

int CPanelDlg::TimedStrobe1ms() {
  return TimedStrobe(kStrobe1msPass, ScaleMicros(1000));
}

int CPanelDlg::TimedStrobe10ms() {
  return TimedStrobe(kStrobe10msPass, ScaleMicros(10000));
}
