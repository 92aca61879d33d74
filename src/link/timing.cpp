// SPDX-License-Identifier: GPL-3.0-or-later
#include <functional>

#include "box/register_map.h"
#include "link/link.h"
#include "settings/settings.h"

std::uint32_t ScaleMicros(std::uint32_t us) {
  // The settings load keeps TimeBaseKorr at 1-100; only the record before the load holds 0,
  // and a division by it must not happen.
  const std::int32_t korr =
      Settings.TimeBaseKorr > 0 ? Settings.TimeBaseKorr : kDefaultSettings.TimeBaseKorr;
  const std::uint32_t count = us / static_cast<std::uint32_t>(korr);
  return count == 0 ? 1 : count;
}

std::uint32_t DelayCount(std::int32_t ms) {
  // Unsigned arithmetic gives the 32-bit product's wrap-around as defined behaviour.
  return ScaleMicros(static_cast<std::uint32_t>(ms) * 1000u);
}

int DelayMs(std::int32_t ms) {
  return DelayMs(ms, 0, {});
}

int DelayMs(std::int32_t ms, std::uint32_t transfers_per_break,
            const std::function<void()>& on_break) {
  std::uint8_t& reg4 = ShadowRegs[reg::kStrobeDac];
  std::uint32_t count = DelayCount(ms);
  std::uint32_t until_break = transfers_per_break;
  reg4 |= reg::kTimingLine;
  for (; count != 0; --count) {
    if (WriteReg(reg::kStrobeDac, reg4) != kLinkOk) return kLinkEndedEarly;
    if (until_break != 0 && --until_break == 0) {
      on_break();
      until_break = transfers_per_break;
    }
  }
  reg4 &= static_cast<std::uint8_t>(~reg::kTimingLine);
  WriteReg(reg::kStrobeDac, reg4);
  return kLinkOk;
}

int TimingPulses(std::uint32_t n) {
  std::uint8_t& reg4 = ShadowRegs[reg::kStrobeDac];
  for (; n != 0; --n) {
    reg4 |= reg::kTimingLine;
    if (WriteReg(reg::kStrobeDac, reg4) != kLinkOk) return kLinkEndedEarly;
    reg4 &= static_cast<std::uint8_t>(~reg::kTimingLine);
    if (WriteReg(reg::kStrobeDac, reg4) != kLinkOk) return kLinkEndedEarly;
  }
  return kLinkOk;
}
