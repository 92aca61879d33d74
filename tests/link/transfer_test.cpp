// SPDX-License-Identifier: GPL-3.0-or-later
// WriteReg: the four phases of the handshake, the counting of the waits, the two time-outs and
// what they leave behind.
#include <climits>

#include "link_fixture.h"
#include "platform/port/refused_port.h"

namespace {

using Transfer = LinkTest;

TEST_F(Transfer, FollowsTheFourPhasesOfTheHandshake) {
  port.AnswerAsPic({.final_status = PicScript::StatusByRegister({{10, 0x48}})});
  EXPECT_EQ(WriteReg(10, 0xA5), kLinkOk);
  EXPECT_EQ(port.ops(), (PortOps{OutOp(kData, 0xA5), OutOp(kControl, 0x0A), InOp(kStatus, 0x80),
                                 OutOp(kControl, 0x0B), InOp(kStatus, 0x48)}));
  EXPECT_EQ(ControlShadow, 0x0B);
  EXPECT_EQ(StatusCapture, 0x48);
  EXPECT_TRUE(boxes.events().empty());
}

TEST_F(Transfer, SendsOnlyTheLowEightBitsOfTheValue) {
  port.AnswerAsPic();
  for (const std::uint32_t value : {0x1A5u, 0xFFFFFF00u, 0xFFFFFFFFu}) {
    port.ClearOps();
    EXPECT_EQ(WriteReg(10, value), kLinkOk);
    EXPECT_EQ(port.ops(), TransferOps(10, static_cast<std::uint8_t>(value))) << value;
  }
}

TEST_F(Transfer, PutsTheRegisterNumberOnControlBitsOneToThreeOnly) {
  // Bit 0 is the request line and bits 4-7 must stay 0, whatever number a caller hands in.
  struct Case {
    std::uint8_t reg;
    std::uint8_t request;
  };
  const Case cases[] = {{0, 0x00},  {2, 0x02},  {4, 0x04},    {6, 0x06},   {8, 0x08},
                        {10, 0x0A}, {12, 0x0C}, {14, 0x0E},   {1, 0x00},   {5, 0x04},
                        {15, 0x0E}, {16, 0x00}, {0x2A, 0x0A}, {0xFF, 0x0E}};
  port.AnswerAsPic();
  for (const Case& c : cases) {
    port.ClearOps();
    EXPECT_EQ(WriteReg(c.reg, 0x11), kLinkOk) << int{c.reg};
    EXPECT_EQ(
        port.ops(),
        (PortOps{OutOp(kData, 0x11), OutOp(kControl, c.request), InOp(kStatus, 0x80),
                 OutOp(kControl, static_cast<std::uint8_t>(c.request | 1)), InOp(kStatus, 0x00)}))
        << "register " << int{c.reg};
    EXPECT_EQ(ControlShadow, c.request | 1);
  }
}

TEST_F(Transfer, NextTransferChangesTheDataWhileThePreviousRegisterStillShowsReleased) {
  port.AnswerAsPic();
  WriteReg(4, 0x40);
  WriteReg(6, 0x12);
  EXPECT_EQ(port.ops(), Join({TransferOps(4, 0x40), TransferOps(6, 0x12)}));
}

TEST_F(Transfer, WaitsIgnoreEveryStatusBitButSeven) {
  // The read-back nibble and the unused bits may show anything while the PIC works.
  port.StatusSequence({0x7F, 0x00, 0xC1, 0xFF, 0x7E});
  EXPECT_EQ(WriteReg(2, 0x33), kLinkOk);
  EXPECT_EQ(port.ops(), (PortOps{OutOp(kData, 0x33), OutOp(kControl, 0x02), InOp(kStatus, 0x7F),
                                 InOp(kStatus, 0x00), InOp(kStatus, 0xC1), OutOp(kControl, 0x03),
                                 InOp(kStatus, 0xFF), InOp(kStatus, 0x7E)}));
  EXPECT_EQ(StatusCapture, 0x7E);
}

// ---- Counting ----

TEST_F(Transfer, EachWaitMayUseExactlyTimeOutReads) {
  // A PIC that shows each answer on the N-th read after the control write: TimeOut N is just
  // enough for either wait, N - 1 is one read short.
  constexpr std::uint32_t kAnswerOnRead = 7;
  struct Case {
    std::uint32_t time_out;
    int result;
    std::size_t reads;
  };
  const Case cases[] = {{kAnswerOnRead, kLinkOk, 2 * kAnswerOnRead},
                        {kAnswerOnRead - 1, kLinkTimeout, kAnswerOnRead - 1},
                        {kAnswerOnRead + 1, kLinkOk, 2 * kAnswerOnRead}};
  for (const Case& c : cases) {
    port.ClearOps();
    port.AnswerAsPic({.reads_before_answer = kAnswerOnRead - 1});
    boxes.Clear();
    Settings.TimeOut = c.time_out;
    EXPECT_EQ(WriteReg(8, 0x01), c.result) << "TimeOut " << c.time_out;
    EXPECT_EQ(port.StatusReads(), c.reads) << "TimeOut " << c.time_out;
    EXPECT_EQ(boxes.BoxCount(), c.result == kLinkOk ? 0 : 1);
  }
}

TEST_F(Transfer, SecondWaitStartsFromTheFullCount) {
  // The first wait uses all but one of its reads; the second must still get all of its own.
  Settings.TimeOut = 10;
  port.AnswerAsPic({.reads_before_answer = 9});
  EXPECT_EQ(WriteReg(0, 0x10), kLinkOk);
  EXPECT_EQ(port.StatusReads(), 20u);
}

TEST_F(Transfer, LargestTimeOutStillEndsOnTheAnswer) {
  // 0xFFFFFFFF is the longest wait, not a count that wraps to nothing.
  Settings.TimeOut = UINT32_MAX;
  port.AnswerAsPic({.reads_before_answer = 99999});
  EXPECT_EQ(WriteReg(6, 0x5A), kLinkOk);
  EXPECT_EQ(port.StatusReads(), 200000u);
  EXPECT_TRUE(boxes.events().empty());
}

TEST_F(Transfer, TimeOutZeroAllowsNoReadAndTimesOutAtOnce) {
  // A count of 0 must not wrap round into four billion reads.
  Settings.TimeOut = 0;
  for (const std::uint8_t status : {0x00, 0x80, 0xFF}) {
    port.ClearOps();
    boxes.Clear();
    port.StatusAlways(status);
    EXPECT_EQ(WriteReg(10, 0x77), kLinkTimeout);
    EXPECT_EQ(port.ops(), (PortOps{OutOp(kData, 0x77), OutOp(kControl, 0x0A)}));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kTimeoutText});
  }
}

// ---- Time-outs ----

TEST_F(Transfer, StatusStuckLowTimesOutInTheFirstWaitWithTheRequestPending) {
  StatusCapture = 0x5C;  // from an earlier successful transfer
  port.StatusAlways(0x00);
  EXPECT_EQ(WriteReg(6, 0x81), kLinkTimeout);
  EXPECT_EQ(port.ops(),
            Join({{OutOp(kData, 0x81), OutOp(kControl, 0x06)}, StatusReadOps(kTestTimeOut, 0x00)}));
  EXPECT_EQ(boxes.events(), (std::vector<MessageEvent>{{MessageEvent::kBeep, "", win::MB_OK},
                                                       {MessageEvent::kBox, kTimeoutText,
                                                        win::MB_OK | win::MB_ICONINFORMATION}}));
  EXPECT_EQ(ControlShadow, 0x06);
  EXPECT_EQ(port.LastWritten(kControl), 0x06);
  EXPECT_EQ(port.LastWritten(kData), 0x81);
  EXPECT_EQ(StatusCapture, 0x5C);
}

TEST_F(Transfer, StatusStuckHighTimesOutInTheSecondWaitAfterTheRelease) {
  StatusCapture = 0x5C;
  port.StatusAlways(0xFF);
  EXPECT_EQ(WriteReg(6, 0x81), kLinkTimeout);
  EXPECT_EQ(
      port.ops(),
      Join({{OutOp(kData, 0x81), OutOp(kControl, 0x06), InOp(kStatus, 0xFF), OutOp(kControl, 0x07)},
            StatusReadOps(kTestTimeOut, 0xFF)}));
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kTimeoutText});
  EXPECT_EQ(ControlShadow, 0x07);
  EXPECT_EQ(StatusCapture, 0x5C);
}

TEST_F(Transfer, EveryFailedTransferShowsTheMessageAgain) {
  Settings.MessageBeap = 0;
  port.StatusAlways(0x00);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WriteReg(4, 0), kLinkTimeout);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>(3, kTimeoutText));
  EXPECT_EQ(boxes.BeepCount(), 0);
}

TEST_F(Transfer, NextTransferStartsFromTheStateATimeOutLeftWithoutRecovery) {
  // The PIC ignores the first request; the second transfer simply follows.
  port.AnswerAsPic({.ignore_request = {1}});
  EXPECT_EQ(WriteReg(8, 0x3F), kLinkTimeout);
  port.ClearOps();
  EXPECT_EQ(WriteReg(0, 0x0F), kLinkOk);
  EXPECT_EQ(port.ops(), TransferOps(0, 0x0F));
}

TEST_F(Transfer, RefusedPortTimesOutLikeAnAbsentProgrammer) {
  // No backend could be opened: reads float high and writes go nowhere.
  win::RefusedPort refused;
  win::ScopedPort scope(refused);
  EXPECT_EQ(WriteReg(10, 0x55), kLinkTimeout);
  EXPECT_EQ(ControlShadow, 0x0B);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kTimeoutText});
}

TEST_F(Transfer, GoesToThePortsOfTheBaseSetLast) {
  ScopedRecordingPort other(0x278);
  other.AnswerAsPic();
  SetLinkPorts(0x278);
  EXPECT_EQ(WriteReg(2, 0x80), kLinkOk);
  EXPECT_EQ(other.ops(), TransferOps(2, 0x80, 0x00, 0x278));
  EXPECT_TRUE(port.ops().empty());
}

TEST_F(Transfer, PortAddressesWrapAtSixteenBits) {
  struct Case {
    std::int32_t base;
    LinkPortSet ports;
  };
  const Case cases[] = {{0x378, {0x378, 0x379, 0x37A}},
                        {0x3BC, {0x3BC, 0x3BD, 0x3BE}},
                        {0xFFFF, {0xFFFF, 0x0000, 0x0001}},
                        {0x10378, {0x0378, 0x0379, 0x037A}},
                        {-1, {0xFFFF, 0x0000, 0x0001}}};
  for (const Case& c : cases) {
    SetLinkPorts(c.base);
    EXPECT_EQ(LinkPorts.data, c.ports.data) << c.base;
    EXPECT_EQ(LinkPorts.status, c.ports.status) << c.base;
    EXPECT_EQ(LinkPorts.control, c.ports.control) << c.base;
  }
}

TEST_F(Transfer, LeavesTheShadowsAlone) {
  port.AnswerAsPic();
  WriteReg(4, 0xFF);
  WriteReg(10, 0x12);
  for (unsigned reg = 0; reg <= 10; reg += 2) EXPECT_EQ(ShadowRegs[reg], 0) << reg;
}

}  // namespace
