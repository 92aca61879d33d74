// SPDX-License-Identifier: GPL-3.0-or-later
#include "checks/light_show.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "box/socket_pins.h"
#include "checks/test_clock.h"
#include "link/link.h"

namespace checks {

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

TestRecord LightShow(RunContext& run) {
  TestClock clock;
  const std::uint32_t transfers_per_paint = ScaleMicros(kPaintInterval_us);
  const auto look_after_windows = [&run] { run.LookAfterWindows(); };

  // No result stops the show; the record only notes whether every transfer went through.
  bool answered = true;
  const auto note = [&answered](int result) { answered = answered && result == kLinkOk; };
  VccCode = kShowVccCode;
  note(LoadSupplyDac());
  for (const ShowLine& line : kShowLines) {
    std::uint8_t& shadow = ShadowRegs[line.reg];
    shadow |= line.mask;
    note(WriteReg(line.reg, shadow));
    note(DelayMs(kStepTime_ms, transfers_per_paint, look_after_windows));
    shadow = static_cast<std::uint8_t>(shadow & ~line.mask);
    note(WriteReg(line.reg, shadow));
    look_after_windows();
  }
  VccCode = 0;
  TestRecord record("Light-Show");
  record.link_result = LoadSupplyDac();
  note(record.link_result);
  record.passed = answered;
  if (!answered) {
    Finding finding;
    finding.kind = FindingKind::kNotAnswering;
    finding.also = {AlsoFits::kHandshakeLine};
    record.findings.push_back(finding);
  }
  record.sent = static_cast<std::uint32_t>(kShowLines.size());
  record.seconds = clock.Seconds();
  return record;
}

}  // namespace checks
