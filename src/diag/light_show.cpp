// "Light-Show": every line of the socket on for half a second, one after the other in the
// order of the socket's pins (the socket pin table), ending with VCC on pin 32 through its
// relay. VCC is set to 5.00 V for the show and to 0 V after it.
//
// The show cannot be cancelled and no handler of the panel runs while it lasts. It takes about
// 16 s, far too long for a window that neither repaints nor answers the window manager, so
// between the steps and every few dozen milliseconds within the waits the window system's
// own events are handled: painting, exposure, moves, pings. Mouse and keyboard input waits in
// the queue until the show is over, and then meets a panel that is still locked.
#include <array>
#include <cstddef>
#include <cstdint>

#include "box/socket_pins.h"
#include "link/link.h"
#include "platform/framework/message_pump.h"
#include "ui/panel_dlg.h"

namespace {

constexpr std::int32_t kStepTime_ms = 500;
constexpr std::uint8_t kShowVccCode = 100;  // 5.00 V
// How often the windows are looked after during a wait.
constexpr std::uint32_t kPaintInterval_us = 40000;

// The show's lines: the socket's signal pins in order, then VCC on pin 32 (its relay).
struct ShowLine {
  std::uint8_t reg;
  std::uint8_t mask;
};

constexpr std::array<ShowLine, 31> ShowLines() {
  std::array<ShowLine, 31> lines{};
  std::size_t n = 0;
  for (const SocketPin& pin : kSocketPins)
    if (pin.reg >= 0) lines[n++] = {static_cast<std::uint8_t>(pin.reg), pin.mask};
  lines[n] = {reg::kVppRelays, reg::kVccPin32};
  return lines;
}

constexpr std::array<ShowLine, 31> kShowLines = ShowLines();

}  // namespace

int CPanelDlg::LightShow() {
  const std::uint32_t transfers_per_paint = ScaleMicros(kPaintInterval_us);
  const auto look_after_windows = [] { win::PumpWindowSystemMessages(); };

  VccCode = kShowVccCode;
  LoadSupplyDac();
  for (const ShowLine& line : kShowLines) {
    std::uint8_t& shadow = ShadowRegs[line.reg];
    shadow |= line.mask;
    WriteReg(line.reg, shadow);
    DelayMs(kStepTime_ms, transfers_per_paint, look_after_windows);
    shadow = static_cast<std::uint8_t>(shadow & ~line.mask);
    WriteReg(line.reg, shadow);
    look_after_windows();
  }
  VccCode = 0;
  return LoadSupplyDac();
}
