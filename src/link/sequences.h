// SPDX-License-Identifier: GPL-3.0-or-later
// The link's two fixed transfer sequences, the supply DAC load and the switch-off, written once
// and run by their callers with a rule of their own for failed transfers. Internal to the link.
//
// Every transfer goes through `send(reg, value)`, which makes it and says whether to go on; a
// sequence that is told to stop returns false at once.
#pragma once

#include <cstdint>

#include "box/register_map.h"
#include "link/link.h"

namespace link_detail {

template <typename Send>
bool ShiftSupplyDac(Send&& send) {
  // The DAC takes 16 bits, VCC's code first, most significant bit first, on the rising clock
  // edge, and puts both levels into effect together at the latch pulse. Everything goes through
  // the register-4 shadow so that CE, OE and the timing line keep their levels meanwhile.
  std::uint8_t& reg4 = ShadowRegs[reg::kStrobeDac];
  const std::uint16_t bits = static_cast<std::uint16_t>(VccCode << 8 | VppCode);
  for (int bit = 15; bit >= 0; --bit) {
    if (bits >> bit & 1)
      reg4 |= reg::kDacData;
    else
      reg4 &= static_cast<std::uint8_t>(~reg::kDacData);
    if (!send(reg::kStrobeDac, reg4)) return false;
    reg4 |= reg::kDacClock;
    if (!send(reg::kStrobeDac, reg4)) return false;
    reg4 &= static_cast<std::uint8_t>(~reg::kDacClock);
    if (!send(reg::kStrobeDac, reg4)) return false;
  }
  reg4 |= reg::kDacLatch;
  if (!send(reg::kStrobeDac, reg4)) return false;
  reg4 &= static_cast<std::uint8_t>(~reg::kDacLatch);
  if (!send(reg::kStrobeDac, reg4)) return false;
  // Between loads clock, data and latch all rest at 0.
  reg4 &= static_cast<std::uint8_t>(~reg::kDacData);
  return send(reg::kStrobeDac, reg4);
}

template <typename Send>
bool SwitchOffSequence(Send&& send) {
  if (!send(reg::kData, 0)) return false;

  // VPP goes to 0 before its relays open; VCC only after its relays have opened and the
  // address lines are down.
  VppCode = 0;
  if (!ShiftSupplyDac(send)) return false;

  std::uint8_t& reg8 = ShadowRegs[reg::kVppRelays];
  std::uint8_t& reg0 = ShadowRegs[reg::kHighAddressVccRelays];
  reg8 &= static_cast<std::uint8_t>(~reg::kVppRelaysMask);
  if (!send(reg::kVppRelays, reg8)) return false;
  reg0 &= reg::kHighAddressMask;
  if (!send(reg::kHighAddressVccRelays, reg0)) return false;
  reg8 &= static_cast<std::uint8_t>(~reg::kVccPin32);
  if (!send(reg::kVppRelays, reg8)) return false;
  reg0 = 0;
  if (!send(reg::kHighAddressVccRelays, reg0)) return false;

  if (!send(reg::kLowAddress, 0)) return false;
  if (!send(reg::kMidAddress, 0)) return false;

  VccCode = 0;
  if (!ShiftSupplyDac(send)) return false;

  ShadowRegs[reg::kStrobeDac] = 0;
  return send(reg::kStrobeDac, 0);
}

}  // namespace link_detail
