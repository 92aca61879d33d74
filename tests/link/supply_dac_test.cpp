// SPDX-License-Identifier: GPL-3.0-or-later
// LoadSupplyDac: 51 transfers of register 4 that shift VCC's and VPP's codes into the DAC and
// latch them, keeping the other bits of register 4.
#include "link_fixture.h"

namespace {

using SupplyDac = LinkTest;

// The register-4 values of one load with everything but the DAC lines at `others`, for the
// sixteen data bits given in the order they are shifted.
std::vector<std::uint8_t> LoadValues(std::uint8_t others, const std::vector<int>& bits) {
  std::vector<std::uint8_t> values;
  // Declared outside the loop because the latch steps below still need the last bit: the data line
  // holds it while the latch rises and falls, and only the final value lowers it. Sixteen bits at
  // three values each plus these three make 51.
  std::uint8_t data = 0;
  for (const int bit : bits) {
    data = bit ? reg::kDacData : 0;
    values.push_back(others | data);                   // data set up
    values.push_back(others | data | reg::kDacClock);  // clock rises
    values.push_back(others | data);                   // clock falls
  }
  values.push_back(others | data | reg::kDacLatch);
  values.push_back(others | data);
  values.push_back(others);
  return values;
}

// 170 is 10101010 and 85 is 01010101, so sending VPP first or the lowest bit first would give a
// different sequence.
TEST_F(SupplyDac, ShiftsVccThenVppMostSignificantBitFirstAndLatches) {
  port.AnswerAsPic();
  VccCode = 170;
  VppCode = 85;
  EXPECT_EQ(LoadSupplyDac(), kLinkOk);
  const std::vector<std::uint8_t> expected =
      LoadValues(0x00, {1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1});
  ASSERT_EQ(expected.size(), kDacLoadTransfers);
  PortOps expected_ops;
  for (const std::uint8_t v : expected) expected_ops = Join({expected_ops, TransferOps(4, v)});
  EXPECT_EQ(port.ops(), expected_ops);
  EXPECT_EQ(ShadowRegs[reg::kStrobeDac], 0x00);
  // The codes are only read: shifting must work on copies, or the next load would send something
  // else.
  EXPECT_EQ(VccCode, 170);
  EXPECT_EQ(VppCode, 85);
}

TEST_F(SupplyDac, KeepsCeOeTheTimingLineAndTheUnusedBitsInEveryTransfer) {
  port.AnswerAsPic();
  // These bits add up to 0xF8, everything in register 4 except the three DAC lines. A load may
  // happen while CE, OE or the timing line is in use, so none of them may drop even for one
  // transfer.
  constexpr std::uint8_t kOthers = reg::kCE | reg::kOE | reg::kTimingLine | 0x18;
  ShadowRegs[reg::kStrobeDac] = kOthers;
  VccCode = 100;
  VppCode = 50;
  LoadSupplyDac();
  const std::vector<std::uint8_t> values = ValuesOf(RegWrites(port.ops()), 4);
  ASSERT_EQ(values.size(), kDacLoadTransfers);
  for (const std::uint8_t v : values) EXPECT_EQ(v & kOthers, kOthers);
  // 100 is 01100100 and 50 is 00110010, highest bit first.
  EXPECT_EQ(values, LoadValues(kOthers, {0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0}));
  EXPECT_EQ(ShadowRegs[reg::kStrobeDac], kOthers);
}

TEST_F(SupplyDac, CarriesEveryPairOfCodes) {
  struct Case {
    std::uint8_t vcc;
    std::uint8_t vpp;
  };
  // The last pair sets only the first bit shifted and the last one, so a load that is one clock
  // short or long cannot pass.
  const Case cases[] = {{0, 0}, {255, 255}, {66, 210}, {170, 170}, {85, 0}, {0x80, 0x01}};
  port.AnswerAsPic();
  for (const Case& c : cases) {
    port.ClearOps();
    VccCode = c.vcc;
    VppCode = c.vpp;
    LoadSupplyDac();
    const std::vector<RegWrite> writes = RegWrites(port.ops());
    EXPECT_EQ(writes.size(), kDacLoadTransfers);
    const DacShift shift = DecodeDacShift(ValuesOf(writes, 4));
    // Stops here on a wrong number of clocks, before the two codes are taken from the bits.
    ASSERT_EQ(shift.bits.size(), 16u);
    EXPECT_EQ(shift.vcc(), c.vcc);
    EXPECT_EQ(shift.vpp(), c.vpp);
    EXPECT_EQ(shift.latch_pulses, 1);
    // Even when the last bit was 1, as with VPP 255, the load ends with the data line low.
    EXPECT_EQ(writes.back(), (RegWrite{4, 0x00}));
  }
}

// Unlike DelayMs and TimingPulses, a load does not stop at a failure. Its result speaks for
// transfer 51 alone: with transfer 20 lost it still returns kLinkOk, and only the message box
// tells of the loss.
TEST_F(SupplyDac, GoesOnToTheEndThroughFailedTransfersAndReturnsTheLastResult) {
  struct Case {
    const char* name;
    PicScript pic;
    int result;
    int time_outs;
  };
  const Case cases[] = {
      {"programmer gone", {.gone_from = 1}, kLinkTimeout, 51},
      {"one in the middle", {.ignore_request = {20}}, kLinkOk, 1},
      {"the last one", {.never_finish = {51}}, kLinkTimeout, 1},
  };
  for (const Case& c : cases) {
    port.ClearOps();
    boxes.Clear();
    // The transfer numbers in a script count afresh for each case.
    port.AnswerAsPic(c.pic);
    ShadowRegs[reg::kStrobeDac] = 0;
    VccCode = 170;
    EXPECT_EQ(LoadSupplyDac(), c.result) << c.name;
    EXPECT_EQ(RegWrites(port.ops()).size(), kDacLoadTransfers) << c.name;
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>(c.time_outs, kTimeoutText)) << c.name;
  }
}

}  // namespace
