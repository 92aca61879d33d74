// SPDX-License-Identifier: GPL-3.0-or-later
// SearchProgrammer: the idle check, the 8255 control words, the zeroed outputs and supplies,
// the data-bus check, and the messages of every failure in the order the user sees them.
#include "link_fixture.h"

namespace {

using Search = LinkTest;

// A data bus that reads back what was put on it.
PicScript Loopback(std::function<std::uint8_t(std::uint8_t)> bus = [](std::uint8_t d) {
  return d;
}) {
  // By default the programmer returns each byte unchanged; a test passes its own function to
  // imitate a faulty bus.
  return {.final_status = PicScript::DataBus(std::move(bus))};
}

// Transfers of a search against a healthy programmer, by number (from 1).
constexpr int kLowerControlWord = 1;
// Only a failure in one of the first two transfers ends the search early; from the third on it
// carries on regardless.
constexpr int kUpperControlWord = 2;
// Transfers 3 to 7 write 0 to registers 6, 2, 0, 8 and 4, in this order.
constexpr int kFirstZeroedRegister = 3;
// Transfers 1 to 7 are the control words and zeroed registers, and two DAC loads of 51 reach 109.
// The check of 0x00 takes 110 to 112. Then 113 writes 0x5A, 114 reads its low half and 115 its
// high half.
constexpr int kReadBackOf5AHighNibble = 115;
// The check of 0xA5 takes 116 to 118, and the last transfer puts 0 back on the data bus. Changing
// the number of steps in the search shifts these constants.
constexpr int kSearchTransfers = 119;

// The transfers of one DAC load with both codes 0 and nothing else in register 4.
PortOps ZeroDacLoadOps() {
  // Each of the 16 bits takes three transfers, with the clock low, high and low again. The latch
  // pulse and its trailing writes add three, which makes 48 + 3 = 51.
  PortOps ops;
  for (int bit = 0; bit < 16; ++bit)
    ops = Join({ops, TransferOps(4, 0x00), TransferOps(4, 0x01), TransferOps(4, 0x00)});
  return Join({ops, TransferOps(4, 0x04), TransferOps(4, 0x00), TransferOps(4, 0x00)});
}

// One check is three transfers: the byte to register 10, then the read-back through registers 4
// and 8. Both are re-sent as 0 because their shadows are already cleared. For 0x5A the low nibble
// 0xA comes first, then 0x5.
PortOps BusCheckOps(std::uint8_t test_byte, std::uint8_t read_back) {
  return Join({TransferOps(10, test_byte), ReadBackOps(0, 0, StatusWithNibble(read_back & 0x0F),
                                                       StatusWithNibble(read_back >> 4))});
}

// The order is part of the expectation: release and idle check, both control words, zeroed
// registers, both supply loads, and only then the bus check.
TEST_F(Search, BringsAHealthyProgrammerToIdleWithExactlyTheseTransfers) {
  port.AnswerAsPic(Loopback());
  EXPECT_EQ(SearchProgrammer(), kLinkOk);
  EXPECT_EQ(port.ops(), Join({{OutOp(kControl, 0x01), InOp(kStatus, 0x00)},
                              TransferOps(12, 0x80),
                              TransferOps(14, 0x80),
                              TransferOps(6, 0),
                              TransferOps(2, 0),
                              TransferOps(0, 0),
                              TransferOps(8, 0),
                              TransferOps(4, 0),
                              ZeroDacLoadOps(),
                              ZeroDacLoadOps(),
                              BusCheckOps(0x00, 0x00),
                              BusCheckOps(0x5A, 0x5A),
                              BusCheckOps(0xA5, 0xA5),
                              TransferOps(10, 0)}));
  EXPECT_EQ(port.Requests(), kSearchTransfers);
  EXPECT_TRUE(boxes.events().empty());
  // The last transfer goes to register 10, and its release leaves 0x0A with bit 0 set.
  EXPECT_EQ(ControlShadow, 0x0B);
}

// The shadows are cleared even if the search fails at the first step, while VccCode and VppCode
// keep their values unless it gets past both control words.
TEST_F(Search, ClearsAllShadowsAndOnSuccessBothCodes) {
  struct Case {
    const char* name;
    PicScript pic;
    int result;
    std::uint8_t vcc_after;
    std::uint8_t vpp_after;
  };
  const Case cases[] = {
      {"healthy", Loopback(), kLinkOk, 0, 0},
      {"PIC never idle", {.initial_status = 0x80}, kLinkTimeout, 100, 50},
      {"lower 8255 silent", {.ignore_request = {kLowerControlWord}}, kLink8255Silent, 100, 50},
      {"upper 8255 silent", {.never_finish = {kUpperControlWord}}, kLink8255Silent, 100, 50},
  };
  for (const Case& c : cases) {
    port.AnswerAsPic(c.pic);
    // Filled with ones so that a shadow the search did not clear is noticed; only the even numbers
    // from 0 to 10 are checked.
    for (unsigned reg = 0; reg <= 10; reg += 2) ShadowRegs[reg] = 0xFF;
    // Two different non-zero codes show both that a failure leaves them alone and that they are
    // not exchanged.
    VccCode = 100;
    VppCode = 50;
    EXPECT_EQ(SearchProgrammer(), c.result) << c.name;
    for (unsigned reg = 0; reg <= 10; reg += 2) EXPECT_EQ(ShadowRegs[reg], 0) << c.name << reg;
    EXPECT_EQ(VccCode, c.vcc_after) << c.name;
    EXPECT_EQ(VppCode, c.vpp_after) << c.name;
  }
}

// Each load is cut out of the log and decoded back into its two codes, which tests the levels
// apart from the exact sequence of transfers.
TEST_F(Search, LoadsTheDacFirstWithVccOffThenWithBothOff) {
  // The first load still carries the VPP level the search found.
  port.AnswerAsPic(Loopback());
  VccCode = 100;
  VppCode = 50;
  ASSERT_EQ(SearchProgrammer(), kLinkOk);
  const std::vector<RegWrite> writes = RegWrites(port.ops());
  // An index from 0, whereas transfers count from 1: 3 + 5 - 1 = 7 is the eighth transfer, the
  // first one after the five zeroed registers.
  constexpr int kFirstLoad = kFirstZeroedRegister + 5 - 1;
  // The first load covers indices 7 to 57 and the second 58 to 108.
  const std::vector<RegWrite> first(writes.begin() + kFirstLoad, writes.begin() + kFirstLoad + 51);
  const std::vector<RegWrite> second(writes.begin() + kFirstLoad + 51,
                                     writes.begin() + kFirstLoad + 102);
  const DacShift vcc_off = DecodeDacShift(ValuesOf(first, 4));
  const DacShift both_off = DecodeDacShift(ValuesOf(second, 4));
  // All 51 writes of the slice go to register 4, which confirms that the slice starts and ends at
  // the borders of the load.
  EXPECT_EQ(ValuesOf(first, 4).size(), 51u);
  EXPECT_EQ(ValuesOf(second, 4).size(), 51u);
  EXPECT_EQ(vcc_off.vcc(), 0);
  // The second eight bits, read from the top, are 00110010, which is 50.
  EXPECT_EQ(vcc_off.vpp(), 50);
  EXPECT_EQ(both_off.vcc(), 0);
  EXPECT_EQ(both_off.vpp(), 0);
}

// Bit 7 of the status means busy, so 0xFF never looks idle. The search reads kTestTimeOut times,
// gives up and sends no request.
TEST_F(Search, StatusStuckHighIsAPicThatNeverSignalsIdle) {
  // Only the search's own message: the idle wait is not a transfer.
  port.StatusAlways(0xFF);
  EXPECT_EQ(SearchProgrammer(), kLinkTimeout);
  EXPECT_EQ(port.ops(), Join({{OutOp(kControl, 0x01)}, StatusReadOps(kTestTimeOut, 0xFF)}));
  EXPECT_EQ(boxes.events(),
            (std::vector<MessageEvent>{{MessageEvent::kBeep, "", win::MB_OK},
                                       {MessageEvent::kBox, "Der Pic reagiert nicht !!",
                                        win::MB_OK | win::MB_ICONINFORMATION}}));
}

// A limit of 0 means not even one read, so the search fails although this PIC would answer at
// once.
TEST_F(Search, TimeOutZeroFindsNoPicWithoutReadingTheStatus) {
  Settings.TimeOut = 0;
  port.AnswerAsPic(Loopback());
  EXPECT_EQ(SearchProgrammer(), kLinkTimeout);
  EXPECT_EQ(port.ops(), (PortOps{OutOp(kControl, 0x01)}));
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Der Pic reagiert nicht !!"});
}

// Status 0x00 passes the idle check at the first read. The request 0x0C for register 12 is then
// never taken up, and the log ends without a release. The transfer shows its own box first and the
// search adds the one that names the chip.
TEST_F(Search, StatusStuckLowFailsAtTheLowerControlWordAfterTheTimeOutMessage) {
  port.StatusAlways(0x00);
  EXPECT_EQ(SearchProgrammer(), kLink8255Silent);
  EXPECT_EQ(
      port.ops(),
      Join({{OutOp(kControl, 0x01), InOp(kStatus, 0x00), OutOp(kData, 0x80), OutOp(kControl, 0x0C)},
            StatusReadOps(kTestTimeOut, 0x00)}));
  EXPECT_EQ(boxes.events(),
            (std::vector<MessageEvent>{
                {MessageEvent::kBeep, "", win::MB_OK},
                {MessageEvent::kBox, kTimeoutText, win::MB_OK | win::MB_ICONINFORMATION},
                {MessageEvent::kBeep, "", win::MB_OK},
                {MessageEvent::kBox, "Der untere 8255 meldet sich nicht !",
                 win::MB_OK | win::MB_ICONINFORMATION}}));
}

// The number of requests shows how far the search came: none if the PIC is never idle, one if the
// lower 8255 fails, two if the upper one does.
TEST_F(Search, ReportsEachFailureWithItsOwnMessageAfterAnyTimeOut) {
  struct Case {
    const char* name;
    PicScript pic;
    int result;
    std::vector<std::string> texts;
    int transfers;  // requests sent
  };
  const Case cases[] = {
      {"PIC never idle", {.initial_status = 0xC0}, kLinkTimeout, {"Der Pic reagiert nicht !!"}, 0},
      {"lower 8255 ignores its word",
       {.ignore_request = {kLowerControlWord}},
       kLink8255Silent,
       {kTimeoutText, "Der untere 8255 meldet sich nicht !"},
       1},
      {"lower 8255 never finishes",
       {.never_finish = {kLowerControlWord}},
       kLink8255Silent,
       {kTimeoutText, "Der untere 8255 meldet sich nicht !"},
       1},
      {"upper 8255 ignores its word",
       {.ignore_request = {kUpperControlWord}},
       kLink8255Silent,
       {kTimeoutText, "Der obere 8255 meldet sich nicht !"},
       2},
      {"upper 8255 never finishes",
       {.never_finish = {kUpperControlWord}},
       kLink8255Silent,
       {kTimeoutText, "Der obere 8255 meldet sich nicht !"},
       2},
  };
  for (const Case& c : cases) {
    // The log and the boxes pile up over the cases, so both are emptied; AnswerAsPic starts the
    // numbering of requests again.
    port.ClearOps();
    boxes.Clear();
    port.AnswerAsPic(c.pic);
    EXPECT_EQ(SearchProgrammer(), c.result) << c.name;
    EXPECT_EQ(boxes.Texts(), c.texts) << c.name;
    EXPECT_EQ(static_cast<int>(RegWrites(port.ops()).size()), c.transfers) << c.name;
  }
}

// A mismatch is only reported, and the result stays kLinkOk. The three test bytes complement each
// other: D0 stuck at 0 is seen only with 0xA5, because bit 0 is already 0 in 0x00 and 0x5A. D7
// stuck at 1 is missed by 0xA5, which has that bit set.
TEST_F(Search, ReportsEveryMismatchingTestByteAndStillSucceeds) {
  struct Case {
    const char* name;
    std::function<std::uint8_t(std::uint8_t)> bus;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"bus reads 0xFF",
       [](std::uint8_t) -> std::uint8_t { return 0xFF; },
       {"Testbyte 0x00 stimmt nicht !!\n\nGelesen: 0xFF",
        "Testbyte 0x5A stimmt nicht !!\n\nGelesen: 0xFF",
        "Testbyte 0xA5 stimmt nicht !!\n\nGelesen: 0xFF"}},
      {"D0 stuck at 0",
       [](std::uint8_t d) -> std::uint8_t { return d & 0xFE; },
       {"Testbyte 0xA5 stimmt nicht !!\n\nGelesen: 0xA4"}},
      {"D7 stuck at 1",
       [](std::uint8_t d) -> std::uint8_t { return d | 0x80; },
       {"Testbyte 0x00 stimmt nicht !!\n\nGelesen: 0x80",
        "Testbyte 0x5A stimmt nicht !!\n\nGelesen: 0xDA"}},
      {"D0 and D1 swapped",
       [](std::uint8_t d) -> std::uint8_t {
         // Bits 2 to 7 pass through. 0x5A ends in binary 10 and becomes 0x59, 0xA5 ends in 01 and
         // becomes 0xA6, and 0x00 looks correct.
         return static_cast<std::uint8_t>((d & 0xFC) | (d & 1) << 1 | (d & 2) >> 1);
       },
       {"Testbyte 0x5A stimmt nicht !!\n\nGelesen: 0x59",
        "Testbyte 0xA5 stimmt nicht !!\n\nGelesen: 0xA6"}},
  };
  for (const Case& c : cases) {
    port.ClearOps();
    boxes.Clear();
    port.AnswerAsPic(Loopback(c.bus));
    EXPECT_EQ(SearchProgrammer(), kLinkOk) << c.name;
    EXPECT_EQ(boxes.Texts(), c.texts) << c.name;
    EXPECT_EQ(port.Requests(), kSearchTransfers) << c.name;
    // The test bytes went to register 10 directly; its shadow stays 0.
    EXPECT_EQ(ShadowRegs[reg::kData], 0) << c.name;
  }
}

// The low nibble of 0x5A is captured as 0xA. Since no new capture replaces it, the same nibble
// also serves as the high half, which gives 0xAA.
TEST_F(Search, GoesOnThroughFailedTransfersOnceBothChipsAnswered) {
  // The high half of the 0x5A read-back times out: the message comes first, then the mismatch
  // built from register 4's capture, and the search carries on to the end.
  port.AnswerAsPic({.final_status = PicScript::DataBus([](std::uint8_t d) { return d; }),
                    .ignore_request = {kReadBackOf5AHighNibble}});
  EXPECT_EQ(SearchProgrammer(), kLinkOk);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{
                               kTimeoutText, "Testbyte 0x5A stimmt nicht !!\n\nGelesen: 0xAA"}));
  // The failed request is counted but not repeated, so the total is the same as for a healthy
  // programmer.
  EXPECT_EQ(port.Requests(), kSearchTransfers);
}

TEST_F(Search, AProgrammerLostAfterTheControlWordsCostsOneTimeOutPerTransfer) {
  // Every later transfer shows its message; the bus check then reads the last capture (0x00).
  port.AnswerAsPic({.gone_from = kFirstZeroedRegister});
  EXPECT_EQ(SearchProgrammer(), kLinkOk);
  // The five zeroed registers and the two DAC loads give 107 time-outs. With nine from the bus
  // checks and the final one, that is 117, the 119 transfers less the two control words.
  std::vector<std::string> expected(5 + 2 * 51, kTimeoutText);
  // No mismatch follows these three, because the stale capture 0x00 happens to equal the test
  // byte.
  expected.insert(expected.end(), 3, kTimeoutText);  // test byte 0x00 and its read-back
  expected.insert(expected.end(), 3, kTimeoutText);
  expected.push_back("Testbyte 0x5A stimmt nicht !!\n\nGelesen: 0x00");
  expected.insert(expected.end(), 3, kTimeoutText);
  expected.push_back("Testbyte 0xA5 stimmt nicht !!\n\nGelesen: 0x00");
  expected.push_back(kTimeoutText);  // the final 0x00
  EXPECT_EQ(boxes.Texts(), expected);
}

TEST_F(Search, StartsFromWhateverAFailedTransferLeftOnTheControlPort) {
  // A pending request from an earlier time-out is released by the search's first write.
  port.StatusAlways(0x00);
  // Nobody acknowledges this request, so the transfer gives up before its release and
  // ControlShadow stays at 0x08 instead of 0x09.
  WriteReg(8, 0x01);
  ASSERT_EQ(ControlShadow, 0x08);
  port.AnswerAsPic(Loopback());
  // Removes the failed transfer from the log, so that front() is the first operation of the search
  // itself.
  port.ClearOps();
  EXPECT_EQ(SearchProgrammer(), kLinkOk);
  EXPECT_EQ(port.ops().front(), OutOp(kControl, 0x01));
}

}  // namespace
