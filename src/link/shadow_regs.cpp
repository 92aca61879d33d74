#include "box/register_map.h"
#include "link/link.h"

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
    WriteReg(reg::kStrobeDac, reg4);
    reg4 |= reg::kDacClock;
    WriteReg(reg::kStrobeDac, reg4);
    reg4 &= static_cast<std::uint8_t>(~reg::kDacClock);
    WriteReg(reg::kStrobeDac, reg4);
  }
  reg4 |= reg::kDacLatch;
  WriteReg(reg::kStrobeDac, reg4);
  reg4 &= static_cast<std::uint8_t>(~reg::kDacLatch);
  WriteReg(reg::kStrobeDac, reg4);
  // Between loads clock, data and latch all rest at 0.
  reg4 &= static_cast<std::uint8_t>(~reg::kDacData);
  return WriteReg(reg::kStrobeDac, reg4);
}
