// SPDX-License-Identifier: GPL-3.0-or-later
// SetAddress: register 6 always, registers 2 and 0 only when their part of the address changes.
#include "link_fixture.h"

namespace {

using SetAddressTest = LinkTest;

TEST_F(SetAddressTest, SendsTheMidAndHighPartsOnlyWhenTheyDifferFromTheCaches) {
  struct Case {
    const char* name;
    std::uint8_t cache_mid;
    std::uint8_t cache_high;
    std::uint8_t reg0_shadow;
    std::uint32_t address;
    std::vector<RegWrite> transfers;
    std::uint8_t cache_mid_after;
    std::uint8_t cache_high_after;
    std::uint8_t reg0_shadow_after;
  };
  const Case cases[] = {
      // A16-A19 of 0x12345 are 1, which the cache already holds: no register-0 transfer.
      {"caches 1", 1, 1, 0x30, 0x12345, {{6, 0x45}, {2, 0x23}}, 0x23, 0x01, 0x30},
      {"caches 0", 0, 0, 0x30, 0x12345, {{6, 0x45}, {2, 0x23}, {0, 0x31}}, 0x23, 0x01, 0x31},
      {"next address", 0x23, 0x01, 0x31, 0x12346, {{6, 0x46}}, 0x23, 0x01, 0x31},
      {"start values", 0, 0, 0x00, 0x00000, {{6, 0x00}}, 0x00, 0x00, 0x00},
      {"bits 20-31", 0, 0, 0x30, 0xFFF12345, {{6, 0x45}, {2, 0x23}, {0, 0x31}}, 0x23, 0x01, 0x31},
      // The VCC relays in bits 4-7 stay; the old A16-A19 bits are replaced.
      {"relays kept", 0, 0, 0xF5, 0xA0000, {{6, 0x00}, {0, 0xFA}}, 0x00, 0x0A, 0xFA},
  };
  for (const Case& c : cases) {
    ResetLinkState();
    SetLinkPorts(kTestPortBase);
    port.ClearOps();
    port.AnswerAsPic();
    AddressCacheMid = c.cache_mid;
    AddressCacheHigh = c.cache_high;
    ShadowRegs[reg::kHighAddressVccRelays] = c.reg0_shadow;
    SetAddress(c.address);
    EXPECT_EQ(RegWrites(port.ops()), c.transfers) << c.name;
    EXPECT_EQ(AddressCacheMid, c.cache_mid_after) << c.name;
    EXPECT_EQ(AddressCacheHigh, c.cache_high_after) << c.name;
    EXPECT_EQ(ShadowRegs[reg::kHighAddressVccRelays], c.reg0_shadow_after) << c.name;
  }
}

TEST_F(SetAddressTest, MakesPlainTransfersWithNothingInBetween) {
  port.AnswerAsPic();
  SetAddress(0x12345);
  EXPECT_EQ(port.ops(), Join({TransferOps(6, 0x45), TransferOps(2, 0x23), TransferOps(0, 0x01)}));
}

TEST_F(SetAddressTest, LeavesTheAddressShadowsToThePanel) {
  port.AnswerAsPic();
  ShadowRegs[reg::kLowAddress] = 0x81;
  ShadowRegs[reg::kMidAddress] = 0x42;
  SetAddress(0x0FF00);
  EXPECT_EQ(ShadowRegs[reg::kLowAddress], 0x81);
  EXPECT_EQ(ShadowRegs[reg::kMidAddress], 0x42);
  // A tick of "A3" afterwards sends the old register-6 shadow with bit 3 set.
  port.ClearOps();
  ShadowRegs[reg::kLowAddress] |= 0x08;
  WriteReg(reg::kLowAddress, ShadowRegs[reg::kLowAddress]);
  EXPECT_EQ(RegWrites(port.ops()), (std::vector<RegWrite>{{6, 0x89}}));
}

TEST_F(SetAddressTest, AWalkCostsOneTransferPerAddressPlusOnePer256AndPer65536) {
  // Set up as the address walk does: both caches 1, then 0 upwards.
  port.AnswerAsPic();
  AddressCacheMid = 1;
  AddressCacheHigh = 1;
  constexpr std::uint32_t kAddresses = 0x20000;
  for (std::uint32_t a = 0; a < kAddresses; ++a) SetAddress(a);
  const std::vector<RegWrite> writes = RegWrites(port.ops());
  EXPECT_EQ(ValuesOf(writes, 6).size(), kAddresses);
  EXPECT_EQ(ValuesOf(writes, 2).size(), kAddresses / 256);
  EXPECT_EQ(ValuesOf(writes, 0), (std::vector<std::uint8_t>{0x00, 0x01}));
  EXPECT_EQ(writes.size(), kAddresses + kAddresses / 256 + 2);
  // The first address sends every part; mid and high go out before the low byte changes again.
  EXPECT_EQ((std::vector<RegWrite>(writes.begin(), writes.begin() + 3)),
            (std::vector<RegWrite>{{6, 0x00}, {2, 0x00}, {0, 0x00}}));
}

TEST_F(SetAddressTest, CachesRunAheadOfAFailedTransfer) {
  // Register 2 does not answer; the cache already holds the new part, so the next address
  // with the same part does not send it again.
  port.AnswerAsPic({.ignore_request = {2}});
  SetAddress(0x0500);
  EXPECT_EQ(AddressCacheMid, 0x05);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kTimeoutText});
  port.ClearOps();
  SetAddress(0x0501);
  EXPECT_EQ(RegWrites(port.ops()), (std::vector<RegWrite>{{6, 0x01}}));
}

}  // namespace
