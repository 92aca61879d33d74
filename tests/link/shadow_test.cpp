// SPDX-License-Identifier: GPL-3.0-or-later
// ShadowRegs and the rule that bits are changed on the copy first; ResetLinkState.
#include <climits>

#include "link_fixture.h"

namespace {

using Shadows = LinkTest;

// The six registers get 0x11, 0x22 and so on up to 0x66, so two registers sharing a byte would
// show up as a wrong value in the second loop.
TEST_F(Shadows, EachOutputRegisterHasItsOwnByte) {
  const unsigned regs[] = {0, 2, 4, 6, 8, 10};
  for (unsigned i = 0; i < 6; ++i) ShadowRegs[regs[i]] = static_cast<std::uint8_t>(0x11 * (i + 1));
  for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(ShadowRegs[regs[i]], 0x11 * (i + 1)) << regs[i];
  // Reads through a const reference use the const operator. Register 8 is the fifth in the list,
  // so it must read 0x11 x 5 = 0x55.
  const ShadowRegisterFile& view = ShadowRegs;
  EXPECT_EQ(view[8], 0x55);
  ShadowRegs.Clear();
  for (const unsigned reg : regs) EXPECT_EQ(ShadowRegs[reg], 0) << reg;
}

// Any register number may be used as an index: one without a shadow reads 0 and swallows the
// write, so callers need no range check of their own.
TEST_F(Shadows, RegistersWithoutAShadowReadZeroAndDropWrites) {
  for (unsigned reg = 0; reg <= 10; reg += 2) ShadowRegs[reg] = 0xA0 | reg;
  // The list covers odd numbers, numbers past 10 and huge ones. The last is even, 0xFFFFFFFE, so a
  // test for evenness alone would let it through.
  const unsigned strays[] = {1,  3,  5,  7,  9,   11,       12,
                             13, 14, 15, 16, 255, UINT_MAX, static_cast<unsigned>(-2)};
  for (const unsigned reg : strays) {
    EXPECT_FALSE(ShadowRegisterFile::HasShadow(reg)) << reg;
    ShadowRegs[reg] = 0xEE;
    // If the dropped 0xEE were kept in some spare byte, this would turn it into 0xEF and the next
    // read would not be 0.
    ShadowRegs[reg] |= 0x01;
    EXPECT_EQ(ShadowRegs[reg], 0) << reg;
    EXPECT_EQ(static_cast<const ShadowRegisterFile&>(ShadowRegs)[reg], 0) << reg;
  }
  // The real registers must still hold their own patterns, which shows that no stray write wrapped
  // round into one of them.
  for (unsigned reg = 0; reg <= 10; reg += 2) EXPECT_EQ(ShadowRegs[reg], 0xA0 | reg) << reg;
}

TEST_F(Shadows, ABitChangedOnTheShadowGoesOutWithTheOtherBitsUnchanged) {
  // The way every panel switch changes a register: OE stays while CE is set and cleared.
  port.AnswerAsPic();
  ShadowRegs[reg::kStrobeDac] = reg::kOE;
  ShadowRegs[reg::kStrobeDac] |= reg::kCE;
  WriteReg(reg::kStrobeDac, ShadowRegs[reg::kStrobeDac]);
  // The complement is computed as an int, so the cast brings it back to eight bits before the AND.
  // 0xC0 without CE leaves 0x80.
  ShadowRegs[reg::kStrobeDac] &= static_cast<std::uint8_t>(~reg::kCE);
  WriteReg(reg::kStrobeDac, ShadowRegs[reg::kStrobeDac]);
  EXPECT_EQ(port.ops(), Join({TransferOps(4, 0xC0), TransferOps(4, 0x80)}));
}

// WriteReg does not roll the shadow back when it times out.
TEST_F(Shadows, ACopyChangedBeforeAFailedTransferStaysAheadOfTheHardware) {
  port.AnswerAsPic({.ignore_request = {1}});
  ShadowRegs[reg::kVppRelays] |= reg::kVppPin24;
  EXPECT_EQ(WriteReg(reg::kVppRelays, ShadowRegs[reg::kVppRelays]), kLinkTimeout);
  EXPECT_EQ(ShadowRegs[reg::kVppRelays], reg::kVppPin24);
  // The next change of the register sends the bit along.
  ShadowRegs[reg::kVppRelays] |= reg::kVccPin32;
  port.ClearOps();
  WriteReg(reg::kVppRelays, ShadowRegs[reg::kVppRelays]);
  // Pin 24's bit 0x10 was never acknowledged, yet it travels with pin 32's 0x80 as 0x90.
  EXPECT_EQ(port.ops(), TransferOps(8, 0x90));
}

// Everything is first set to a nonzero value, so a zero afterwards can only come from the reset.
// The ports go to 0 too, so SetLinkPorts has to be called again before the next transfer.
TEST_F(Shadows, ResetPutsEveryLinkVariableBackToZero) {
  SetLinkPorts(0x3BC);
  ControlShadow = 0x0B;
  StatusCapture = 0x78;
  for (unsigned reg = 0; reg <= 10; reg += 2) ShadowRegs[reg] = 0xFF;
  VccCode = 100;
  VppCode = 210;
  AddressCacheMid = 1;
  AddressCacheHigh = 1;
  ResetLinkState();
  EXPECT_EQ(LinkPorts.data, 0);
  EXPECT_EQ(LinkPorts.status, 0);
  EXPECT_EQ(LinkPorts.control, 0);
  EXPECT_EQ(ControlShadow, 0);
  EXPECT_EQ(StatusCapture, 0);
  for (unsigned reg = 0; reg <= 10; reg += 2) EXPECT_EQ(ShadowRegs[reg], 0) << reg;
  EXPECT_EQ(VccCode, 0);
  EXPECT_EQ(VppCode, 0);
  EXPECT_EQ(AddressCacheMid, 0);
  EXPECT_EQ(AddressCacheHigh, 0);
}

}  // namespace
