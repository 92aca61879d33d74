// SPDX-License-Identifier: GPL-3.0-or-later
// SwitchOff: data bus, VPP level, VPP relays, VCC relays, address lines, VCC level, register 4.
#include "link_fixture.h"

namespace {

using SwitchOffTest = LinkTest;

// Routed as the panel leaves it: VPP to pin 1, VCC to pins 32 and 28, A16 and A18 ticked, CE
// and OE set, address and data boxes ticked, both supplies on.
void RouteSupplies() {
  ShadowRegs[reg::kVppRelays] = reg::kVppPin1 | reg::kVccPin32;
  ShadowRegs[reg::kHighAddressVccRelays] = reg::kVccPin28 | reg::kA16 | reg::kA18;
  ShadowRegs[reg::kStrobeDac] = reg::kCE | reg::kOE;
  ShadowRegs[reg::kLowAddress] = 0x81;
  ShadowRegs[reg::kMidAddress] = 0x42;
  ShadowRegs[reg::kData] = 0x24;
  VccCode = 100;
  VppCode = 210;
}

TEST_F(SwitchOffTest, TakesEverythingDownInItsFixedOrder) {
  port.AnswerAsPic();
  RouteSupplies();
  SwitchOff();
  const std::vector<RegWrite> writes = RegWrites(port.ops());
  ASSERT_EQ(writes.size(), 1 + kDacLoadTransfers + 6 + kDacLoadTransfers + 1);

  EXPECT_EQ(writes[0], (RegWrite{10, 0x00}));

  // First DAC load: VPP already 0, VCC still at its level, CE and OE kept meanwhile.
  const std::vector<RegWrite> first_load(writes.begin() + 1,
                                         writes.begin() + 1 + kDacLoadTransfers);
  const DacShift vpp_off = DecodeDacShift(ValuesOf(first_load, 4));
  EXPECT_EQ(ValuesOf(first_load, 4).size(), kDacLoadTransfers);
  EXPECT_EQ(vpp_off.vcc(), 100);
  EXPECT_EQ(vpp_off.vpp(), 0);
  for (const RegWrite& w : first_load) EXPECT_EQ(w.value & 0xC0, 0xC0);

  const std::vector<RegWrite> relays_and_address(writes.begin() + 1 + kDacLoadTransfers,
                                                 writes.begin() + 7 + kDacLoadTransfers);
  EXPECT_EQ(
      relays_and_address,
      (std::vector<RegWrite>{
          {8, 0x80}, {0, reg::kA16 | reg::kA18}, {8, 0x00}, {0, 0x00}, {6, 0x00}, {2, 0x00}}));

  // Second DAC load: VCC to 0 only now.
  const std::vector<RegWrite> second_load(writes.begin() + 7 + kDacLoadTransfers, writes.end() - 1);
  const DacShift vcc_off = DecodeDacShift(ValuesOf(second_load, 4));
  EXPECT_EQ(ValuesOf(second_load, 4).size(), kDacLoadTransfers);
  EXPECT_EQ(vcc_off.vcc(), 0);
  EXPECT_EQ(vcc_off.vpp(), 0);
  EXPECT_EQ(vcc_off.latch_pulses, 1);

  EXPECT_EQ(writes.back(), (RegWrite{4, 0x00}));
  EXPECT_TRUE(boxes.events().empty());
}

TEST_F(SwitchOffTest, LeavesTheCopiesAsTheNextStartExpectsThem) {
  port.AnswerAsPic();
  RouteSupplies();
  ShadowRegs[reg::kVppRelays] |= reg::kReg8Unused;  // the one bit the relay masks keep
  AddressCacheMid = 0x12;
  AddressCacheHigh = 0x03;
  SwitchOff();
  EXPECT_EQ(ShadowRegs[reg::kHighAddressVccRelays], 0);
  EXPECT_EQ(ShadowRegs[reg::kStrobeDac], 0);
  EXPECT_EQ(ShadowRegs[reg::kVppRelays], reg::kReg8Unused);
  EXPECT_EQ(ShadowRegs[reg::kLowAddress], 0x81);
  EXPECT_EQ(ShadowRegs[reg::kMidAddress], 0x42);
  EXPECT_EQ(ShadowRegs[reg::kData], 0x24);
  EXPECT_EQ(VccCode, 0);
  EXPECT_EQ(VppCode, 0);
  EXPECT_EQ(AddressCacheMid, 0x12);
  EXPECT_EQ(AddressCacheHigh, 0x03);
  EXPECT_EQ(ControlShadow, 0x05);
}

TEST_F(SwitchOffTest, StopsAfterOneTimeOutWhenTheProgrammerIsGone) {
  port.StatusAlways(0x00);
  RouteSupplies();
  SwitchOff();
  EXPECT_EQ(port.ops(),
            Join({{OutOp(kData, 0x00), OutOp(kControl, 0x0A)}, StatusReadOps(kTestTimeOut, 0x00)}));
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kTimeoutText});
  EXPECT_EQ(VccCode, 100);
  EXPECT_EQ(VppCode, 210);
  EXPECT_EQ(ShadowRegs[reg::kVppRelays], reg::kVppPin1 | reg::kVccPin32);
  EXPECT_EQ(ShadowRegs[reg::kStrobeDac], reg::kCE | reg::kOE);
}

TEST_F(SwitchOffTest, GoesOnThroughLaterFailedTransfers) {
  // Lost after the first transfer: every later step is still tried, each with its message.
  port.AnswerAsPic({.gone_from = 2});
  RouteSupplies();
  SwitchOff();
  constexpr std::size_t kTransfers = 1 + kDacLoadTransfers + 6 + kDacLoadTransfers + 1;
  EXPECT_EQ(RegWrites(port.ops()).size(), kTransfers);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>(kTransfers - 1, kTimeoutText));
  EXPECT_EQ(VccCode, 0);
  EXPECT_EQ(ShadowRegs[reg::kStrobeDac], 0);
}

}  // namespace

// ---- The switch-off on the ways out other than the close box ----

TEST_F(SwitchOffTest, OnTheWayOutMakesTheSameTransfersWhenTheProgrammerAnswers) {
  port.AnswerAsPic();
  RouteSupplies();
  SwitchOff();
  const std::vector<RegWrite> at_close = RegWrites(port.ops());

  ResetLinkState();
  SetLinkPorts(kTestPortBase);
  port.ClearOps();
  RouteSupplies();
  EXPECT_EQ(SwitchOffOnTheWayOut(), kLinkOk);
  EXPECT_EQ(RegWrites(port.ops()), at_close);
  EXPECT_EQ(VccCode, 0);
  EXPECT_EQ(ShadowRegs[reg::kVppRelays], 0);
  EXPECT_EQ(ShadowRegs[reg::kHighAddressVccRelays], 0);
  EXPECT_TRUE(boxes.events().empty());
}

TEST_F(SwitchOffTest, OnTheWayOutEndsAtTheFirstFailedTransfer) {
  // Lost at the first transfer, inside the first DAC load, at a relay, inside the second load,
  // and at the very last transfer.
  constexpr int kDac = static_cast<int>(kDacLoadTransfers);
  constexpr int kTransfers = 1 + kDac + 6 + kDac + 1;
  for (const int failing : {1, 2, 1 + kDac + 1, kTransfers - 10, kTransfers}) {
    SCOPED_TRACE(failing);
    ResetLinkState();
    SetLinkPorts(kTestPortBase);
    port.ClearOps();
    boxes.Clear();
    port.AnswerAsPic({.gone_from = failing});
    RouteSupplies();
    EXPECT_EQ(SwitchOffOnTheWayOut(), kLinkTimeout);
    EXPECT_EQ(RegWrites(port.ops()).size(), static_cast<std::size_t>(failing));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kTimeoutText});
  }
}
