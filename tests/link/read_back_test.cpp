// SPDX-License-Identifier: GPL-3.0-or-later
// ReadBack: two transfers that re-send registers 4 and 8 and the byte assembled from their
// status captures.
#include "link_fixture.h"

namespace {

using ReadBackTest = LinkTest;

TEST_F(ReadBackTest, AssemblesTheBusFromBothCapturesWithoutInversion) {
  struct Case {
    std::uint8_t after_reg4;
    std::uint8_t after_reg8;
    std::uint8_t bus;
  };
  const Case cases[] = {
      {0x48, 0x30, 0xC3},
      {0x78, 0x78, 0xFF},
      {0x07, 0x07, 0x00},
      // One status line at a time: bits 6, 3, 4, 5 carry D0-D3, then D4-D7.
      {0x40, 0x00, 0x01},
      {0x08, 0x00, 0x02},
      {0x10, 0x00, 0x04},
      {0x20, 0x00, 0x08},
      {0x00, 0x40, 0x10},
      {0x00, 0x08, 0x20},
      {0x00, 0x10, 0x40},
      {0x00, 0x20, 0x80},
  };
  for (const Case& c : cases) {
    port.AnswerAsPic(
        {.final_status = PicScript::StatusByRegister({{4, c.after_reg4}, {8, c.after_reg8}})});
    EXPECT_EQ(ReadBack(), c.bus) << std::hex << int{c.after_reg4} << " " << int{c.after_reg8};
  }
}

TEST_F(ReadBackTest, ResendsRegisterFourThenEightWithTheirShadows) {
  ShadowRegs[reg::kStrobeDac] = reg::kCE | reg::kTimingLine;
  ShadowRegs[reg::kVppRelays] = reg::kVccPin32 | reg::kVppPin1;
  port.AnswerAsPic({.final_status = PicScript::StatusByRegister({{4, 0x48}, {8, 0x30}})});
  EXPECT_EQ(ReadBack(), 0xC3);
  EXPECT_EQ(port.ops(), ReadBackOps(0x60, 0x81, 0x48, 0x30));
  EXPECT_EQ(ShadowRegs[reg::kStrobeDac], 0x60);
  EXPECT_EQ(ShadowRegs[reg::kVppRelays], 0x81);
}

TEST_F(ReadBackTest, AFailedTransferLeavesTheStaleCaptureInTheByte) {
  // The transfer to register 8 is never finished: its half comes from register 4's capture.
  port.AnswerAsPic(
      {.final_status = PicScript::StatusByRegister({{4, 0x48}, {8, 0x30}}), .never_finish = {2}});
  EXPECT_EQ(ReadBack(), 0x33);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kTimeoutText});

  // With nobody answering at all, both halves come from whatever was captured before.
  port.StatusAlways(0x00);
  boxes.Clear();
  StatusCapture = 0x20;
  EXPECT_EQ(ReadBack(), 0x88);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>(2, kTimeoutText));
}

}  // namespace
