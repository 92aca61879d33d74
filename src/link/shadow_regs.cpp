// SPDX-License-Identifier: GPL-3.0-or-later
#include "box/register_map.h"
#include "link/link.h"
#include "link/sequences.h"

ShadowRegisterFile ShadowRegs{};
std::uint8_t VccCode = 0;
std::uint8_t VppCode = 0;
std::uint8_t AddressCacheMid = 0;
std::uint8_t AddressCacheHigh = 0;

int SetAddress(std::uint32_t address) {
  const auto low = static_cast<std::uint8_t>(address);
  const auto mid = static_cast<std::uint8_t>(address >> 8);
  const auto high = static_cast<std::uint8_t>((address >> 16) & reg::kHighAddressMask);

  // A0-A7 change on every step of an address walk; A8-A15 and A16-A19 rarely, so those are only
  // sent when they differ from what was sent last. The shadows of registers 6 and 2 are left
  // as the panel set them. After a failed transfer nothing more goes out for this address: a
  // programmer that has stopped answering costs one time-out message, not three.
  if (const int result = WriteReg(reg::kLowAddress, low); result != kLinkOk) return result;
  if (mid != AddressCacheMid) {
    AddressCacheMid = mid;
    if (const int result = WriteReg(reg::kMidAddress, mid); result != kLinkOk) return result;
  }
  if (high != AddressCacheHigh) {
    AddressCacheHigh = high;
    // Register 0 shares its byte with the VCC relays, which must stay as they are.
    std::uint8_t& reg0 = ShadowRegs[reg::kHighAddressVccRelays];
    reg0 = static_cast<std::uint8_t>((reg0 & reg::kVccRelaysReg0Mask) | high);
    return WriteReg(reg::kHighAddressVccRelays, reg0);
  }
  return kLinkOk;
}

int LoadSupplyDac() {
  // Every transfer is made; the caller sees how the last one went.
  int last = kLinkOk;
  TransferPlan plan(kSupplyDacTransfers, "Laden der Versorgungsspannungen");
  link_detail::ShiftSupplyDac([&last, &plan](std::uint8_t reg, std::uint8_t value) {
    last = WriteReg(reg, value);
    plan.Done();
    return true;
  });
  return last;
}
