// SPDX-License-Identifier: GPL-3.0-or-later
// The recording test port that the link tests (and others) script: what each status script
// answers and what the helpers expand to.
#include <gtest/gtest.h>

#include <sstream>

#include "recording_port.h"

namespace {

// With the base at 0x378 the status port is 0x379 and the control port 0x37A, as the printed log
// entries below confirm.
constexpr std::uint16_t kData = kTestPortBase;
constexpr std::uint16_t kStatus = kTestPortBase + 1;
constexpr std::uint16_t kControl = kTestPortBase + 2;

// Every read takes one step of the status script, so successive calls continue where the last one
// stopped.
std::vector<std::uint8_t> Reads(RecordingPort& port, int n) {
  std::vector<std::uint8_t> values;
  for (int i = 0; i < n; ++i) values.push_back(port.In(kStatus));
  return values;
}

// Each new script replaces the one before. A sequence that runs out repeats its last value, or the
// second argument if one is given.
TEST(RecordingPort, AnswersStatusReadsFromItsScript) {
  RecordingPort port;
  EXPECT_EQ(Reads(port, 2), (std::vector<std::uint8_t>{0xFF, 0xFF}));  // nothing scripted
  port.StatusAlways(0x42);
  EXPECT_EQ(Reads(port, 2), (std::vector<std::uint8_t>{0x42, 0x42}));
  port.StatusSequence({1, 2, 3});
  EXPECT_EQ(Reads(port, 5), (std::vector<std::uint8_t>{1, 2, 3, 3, 3}));
  port.StatusSequence({1, 2}, 0x80);
  EXPECT_EQ(Reads(port, 4), (std::vector<std::uint8_t>{1, 2, 0x80, 0x80}));
  // Evaluated at the time of the read, so it sees the byte written afterwards: 0x0F ^ 0xFF = 0xF0.
  port.StatusFrom([](const RecordingPort& p) -> std::uint8_t {
    return p.LastWritten(kTestPortBase).value_or(0) ^ 0xFF;
  });
  port.Out(kData, 0x0F);
  EXPECT_EQ(Reads(port, 1), (std::vector<std::uint8_t>{0xF0}));
}

TEST(RecordingPort, LogsEveryOperationInOrderAndReadsBackItsLatches) {
  RecordingPort port;
  port.StatusAlways(0x80);
  port.Out(kData, 0x12);
  port.Out(kControl, 0x04);
  EXPECT_EQ(port.In(kStatus), 0x80);
  EXPECT_EQ(port.In(kData), 0x12);
  EXPECT_EQ(port.In(0x80), 0xFF);  // not one of its registers
  EXPECT_EQ(port.ops(), (PortOps{OutOp(kData, 0x12), OutOp(kControl, 0x04), InOp(kStatus, 0x80),
                                 InOp(kData, 0x12), InOp(0x80, 0xFF)}));
  // Three reads were made, but only the one from the status port counts.
  EXPECT_EQ(port.StatusReads(), 1u);
  std::ostringstream text;
  text << port.ops()[1] << ", " << port.ops()[2];
  EXPECT_EQ(text.str(), "out 0x37A <- 0x04, in 0x379 -> 0x80");
}

// Bit 0 of the control value is the handshake: clear requests, set releases. Bits 1 to 3 select
// the register, so 0x08 and 0x09 both mean register 8.
TEST(RecordingPort, ScriptedPicFollowsTheHandshakeWithItsLatency) {
  RecordingPort port;
  port.AnswerAsPic(
      {.reads_before_answer = 2, .final_status = PicScript::StatusByRegister({{8, 0x30}})});
  EXPECT_EQ(Reads(port, 1), (std::vector<std::uint8_t>{0x00}));  // idle
  port.Out(kData, 0x55);
  port.Out(kControl, 0x08);  // request
  // The first two reads still show the old status; the busy value 0x80 comes with the third.
  EXPECT_EQ(Reads(port, 4), (std::vector<std::uint8_t>{0x00, 0x00, 0x80, 0x80}));
  port.Out(kControl, 0x09);  // release
  EXPECT_EQ(Reads(port, 4), (std::vector<std::uint8_t>{0x80, 0x80, 0x30, 0x30}));
  EXPECT_EQ(port.Requests(), 1);
  // A release with no request pending changes nothing.
  port.Out(kControl, 0x01);
  EXPECT_EQ(Reads(port, 3), (std::vector<std::uint8_t>{0x30, 0x30, 0x30}));
}

// Requests are numbered from 1 by writes with bit 0 clear. The second counts although the first
// was never released.
TEST(RecordingPort, ScriptedPicFailsTheTransfersItIsToldTo) {
  RecordingPort port;
  port.AnswerAsPic({.ignore_request = {1}, .never_finish = {2}, .gone_from = 4});
  port.Out(kControl, 0x00);  // 1: ignored
  EXPECT_EQ(port.In(kStatus), 0x00);
  port.Out(kControl, 0x02);  // 2: taken, never finished
  EXPECT_EQ(port.In(kStatus), 0x80);
  port.Out(kControl, 0x03);
  EXPECT_EQ(port.In(kStatus), 0x80);
  port.Out(kControl, 0x04);  // 3: a normal transfer
  port.Out(kControl, 0x05);
  // The third transfer ends normally, and 0x00 is the default final status without a script.
  EXPECT_EQ(port.In(kStatus), 0x00);
  port.Out(kControl, 0x06);  // 4: gone
  EXPECT_EQ(port.In(kStatus), 0x00);
}

// Register 10 takes 0xA5 first. A transfer to register 4 then shows the low nibble and one to
// register 8 the high nibble, with D0 to D3 on status bits 6, 3, 4 and 5. So 0x5 appears as 0x50
// and 0xA as 0x28.
TEST(RecordingPort, DataBusScriptShowsTheNibblesOfRegisterTen) {
  RecordingPort port;
  port.AnswerAsPic({.final_status = PicScript::DataBus([](std::uint8_t d) { return d; })});
  port.Out(kData, 0xA5);
  port.Out(kControl, 0x0A);
  port.Out(kControl, 0x0B);
  port.Out(kControl, 0x04);
  port.Out(kControl, 0x05);
  EXPECT_EQ(port.In(kStatus), StatusWithNibble(0x5));
  port.Out(kControl, 0x08);
  port.Out(kControl, 0x09);
  EXPECT_EQ(port.In(kStatus), StatusWithNibble(0xA));
  EXPECT_EQ(StatusWithNibble(0x1), 0x40);
  EXPECT_EQ(StatusWithNibble(0x2), 0x08);
  EXPECT_EQ(StatusWithNibble(0x4), 0x10);
  EXPECT_EQ(StatusWithNibble(0x8), 0x20);
}

TEST(RecordingPort, DecodesTheRequestsOfALog) {
  const PortOps ops = Join({TransferOps(10, 0xA5),
                            TransferOps(4, 0x40, 0x48),
                            {OutOp(kData, 0x11), OutOp(kControl, 0x06)}});
  // A transfer is five operations: data, request, busy read, release, final read. Two of them plus
  // the two loose writes make 12, and the final reads sit at index 4 and 9.
  EXPECT_EQ(ops.size(), 12u);
  EXPECT_EQ(ops[4], InOp(kStatus, 0x00));
  EXPECT_EQ(ops[9], InOp(kStatus, 0x48));
  // A request counts as a register write even when it was never finished, as with register 6.
  EXPECT_EQ(RegWrites(ops), (std::vector<RegWrite>{{10, 0xA5}, {4, 0x40}, {6, 0x11}}));
  EXPECT_EQ(ValuesOf(RegWrites(ops), 4), (std::vector<std::uint8_t>{0x40}));
}

}  // namespace
