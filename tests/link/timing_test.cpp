// SPDX-License-Identifier: GPL-3.0-or-later
// The timing primitives: counts from TimeBaseKorr, delays and pulses made of register-4
// transfers on the timing line.
#include <climits>

#include "link_fixture.h"

namespace {

using Timing = LinkTest;

// The count is the microseconds divided by TimeBaseKorr, with the fraction dropped: 1000 / 70 =
// 14.28 gives 14. 84 / 85 would give 0 and is raised to 1, so a short wait still makes one
// transfer.
TEST_F(Timing, ScaleMicrosDividesByTheTimeBaseRoundingDownToAtLeastOne) {
  struct Case {
    std::int32_t korr;
    std::uint32_t us;
    std::uint32_t count;
  };
  const Case cases[] = {
      {70, 1000, 14},
      {70, 10000, 142},
      {70, 500000, 7142},
      {85, 1000, 11},
      {85, 10000, 117},
      {85, 500000, 5882},
      {100, 1000, 10},
      {100, 10000, 100},
      {100, 500000, 5000},
      {85, 0, 1},
      {85, 50, 1},
      {85, 84, 1},
      {85, 170, 2},
      {1, 0, 1},
      {1, UINT32_MAX, UINT32_MAX},
      {100, UINT32_MAX, 42949672},
      // Before the settings are loaded the record holds 0: the load's substitute 85 is used.
      {0, 1000, 11},
      {-5, 10000, 117},
  };
  for (const Case& c : cases) {
    Settings.TimeBaseKorr = c.korr;
    EXPECT_EQ(ScaleMicros(c.us), c.count) << "TimeBaseKorr " << c.korr << ", " << c.us << " us";
  }
}

// The expected counts rest on a time base of 85, which the test does not set itself: 500 ms is
// 500000 us, and 500000 / 85 gives 5882.
TEST_F(Timing, DelayCountTakesTheMillisecondsTimesThousandModulo32Bits) {
  struct Case {
    std::int32_t ms;
    std::uint32_t count;
  };
  // INT32_MAX ends up at the same count as -1, because 2^31 x 1000 vanishes modulo 2^32 and both
  // products leave -1000, that is 4294966296. For INT32_MIN the product is 0 and the minimum of 1
  // applies.
  const Case cases[] = {
      {500, 5882},
      {0, 1},
      {1, 11},
      {4294967, 4294967000u / 85},
      {4294968, 8},                   // 4294968000 wraps to 704 us
      {-1, 4294966296u / 85},         // the product taken as unsigned
      {INT32_MAX, 4294966296u / 85},  // 2147483647000 mod 2^32
      {INT32_MIN, 1},                 // 2^31 x 1000 is a multiple of 2^32
  };
  for (const Case& c : cases) EXPECT_EQ(DelayCount(c.ms), c.count) << c.ms << " ms";
}

// The length of a delay lies in the number of identical transfers with the line high; the lowering
// comes on top, so 500 ms takes 5882 + 1 transfers.
TEST_F(Timing, DelayHoldsTheTimingLineHighForTheCountThenLowersItOnce) {
  struct Case {
    std::int32_t ms;
    std::size_t high_transfers;
  };
  // Only small counts are run to their end here: -1 ms would need about 50 million transfers.
  const Case cases[] = {{500, 5882}, {0, 1}, {1, 11}, {4294968, 8}, {INT32_MIN, 1}};
  port.AnswerAsPic();
  for (const Case& c : cases) {
    port.ClearOps();
    // CE, OE and the DAC data bit make 0xC2. With the timing line added each high transfer sends
    // 0xE2, and the lowering must bring back exactly 0xC2.
    ShadowRegs[reg::kStrobeDac] = reg::kCE | reg::kOE | reg::kDacData;
    EXPECT_EQ(DelayMs(c.ms), kLinkOk) << c.ms;
    const std::vector<RegWrite> writes = RegWrites(port.ops());
    std::vector<RegWrite> expected(c.high_transfers, RegWrite{4, 0xE2});
    expected.push_back({4, 0xC2});
    EXPECT_EQ(writes, expected) << c.ms << " ms";
    EXPECT_EQ(ShadowRegs[reg::kStrobeDac], 0xC2);
  }
}

// 0 ms gives the smallest delay, one high and one low transfer. Comparing the raw port operations,
// not just the register writes, shows that no other port access comes before, between or after
// them.
TEST_F(Timing, DelayIsNothingButBackToBackTransfers) {
  port.AnswerAsPic();
  Settings.TimeBaseKorr = 100;
  DelayMs(0);
  EXPECT_EQ(port.ops(), Join({TransferOps(4, 0x20), TransferOps(4, 0x00)}));
}

// A cut-off delay returns kLinkEndedEarly, not WriteReg's kLinkTimeout, and skips the lowering.
// The shadow keeps the timing line set, so a later write of register 4 from the shadow sends it
// high again unless it is cleared first.
TEST_F(Timing, DelayEndsAtTheFirstFailedTransferWithTheLineLeftHigh) {
  struct Case {
    const char* name;
    std::int32_t ms;
    PicScript pic;
    std::size_t transfers;
  };
  const Case cases[] = {
      {"third transfer fails", 500, {.ignore_request = {3}}, 3},
      {"programmer gone", 500, {.gone_from = 1}, 1},
      // Four billion microseconds would take the better part of a day; the first failure ends it.
      {"-1 ms, programmer gone", -1, {.gone_from = 1}, 1},
      {"INT32_MAX ms, second fails", INT32_MAX, {.never_finish = {2}}, 2},
  };
  for (const Case& c : cases) {
    port.ClearOps();
    boxes.Clear();
    port.AnswerAsPic(c.pic);
    ShadowRegs[reg::kStrobeDac] = reg::kCE;
    EXPECT_EQ(DelayMs(c.ms), kLinkEndedEarly) << c.name;
    EXPECT_EQ(RegWrites(port.ops()).size(), c.transfers) << c.name;
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kTimeoutText}) << c.name;
    EXPECT_EQ(ShadowRegs[reg::kStrobeDac], reg::kCE | reg::kTimingLine) << c.name;
  }
}

TEST_F(Timing, PulsesAreTwoTransfersEachHighThenLow) {
  port.AnswerAsPic();
  ShadowRegs[reg::kStrobeDac] = reg::kOE;
  // TimingPulses takes its count as it is, without the minimum of 1 that ScaleMicros applies, so 0
  // touches neither the port nor the shadow.
  EXPECT_EQ(TimingPulses(0), kLinkOk);
  EXPECT_TRUE(port.ops().empty());
  EXPECT_EQ(TimingPulses(3), kLinkOk);
  EXPECT_EQ(port.ops(), Join({TransferOps(4, 0xA0), TransferOps(4, 0x80), TransferOps(4, 0xA0),
                              TransferOps(4, 0x80), TransferOps(4, 0xA0), TransferOps(4, 0x80)}));
  EXPECT_EQ(ShadowRegs[reg::kStrobeDac], reg::kOE);

  port.ClearOps();
  Settings.TimeBaseKorr = 85;
  // 10000 / 85 gives 117 pulses. Each is two transfers, so this takes 234, about twice what a
  // delay of the same count needs.
  EXPECT_EQ(TimingPulses(ScaleMicros(10000)), kLinkOk);
  EXPECT_EQ(RegWrites(port.ops()).size(), 2u * 117);
}

TEST_F(Timing, PulsesEndAtTheFirstFailedTransfer) {
  struct Case {
    const char* name;
    std::uint32_t n;
    PicScript pic;
    std::size_t transfers;
    std::uint8_t reg4_after;
  };
  // Odd transfers raise the line and even ones lower it, and the shadow changes before the
  // transfer. A failure at 1 or 3 therefore leaves the line set in the shadow, while one at 2
  // leaves it already cleared. The huge count would mean over 8 billion transfers if a failure did
  // not end the loop.
  const Case cases[] = {
      {"programmer gone", 2, {.gone_from = 1}, 1, reg::kTimingLine},
      {"falling transfer fails", 2, {.never_finish = {2}}, 2, 0x00},
      {"huge count, third fails", UINT32_MAX, {.ignore_request = {3}}, 3, reg::kTimingLine},
  };
  for (const Case& c : cases) {
    port.ClearOps();
    boxes.Clear();
    port.AnswerAsPic(c.pic);
    ShadowRegs[reg::kStrobeDac] = 0;
    EXPECT_EQ(TimingPulses(c.n), kLinkEndedEarly) << c.name;
    EXPECT_EQ(RegWrites(port.ops()).size(), c.transfers) << c.name;
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kTimeoutText}) << c.name;
    EXPECT_EQ(ShadowRegs[reg::kStrobeDac], c.reg4_after) << c.name;
  }
}

}  // namespace
