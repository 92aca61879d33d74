// SPDX-License-Identifier: GPL-3.0-or-later
// The program's link against the simulated programmer: the same code that drives a real box.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "box/register_map.h"
#include "link/link.h"
#include "platform/port/port_io.h"
#include "recording_message_boxes.h"
#include "scoped_link_state.h"
#include "settings/settings.h"
#include "sim/simulated_programmer.h"

namespace {

// Runs the program's own link routines against a simulated box and checks what they return, which
// message boxes they raise and what reached the box. The fixture points the link at the configured
// port base and routes its port access to the box, so SearchProgrammer, DelayMs, LoadSupplyDac and
// SwitchOff work through plain port reads and writes. Tests that need driving 8255s run
// SearchProgrammer first, then take the effect from the box's trace, levels and virtual clock. The
// link keeps its state in globals such as ShadowRegs, ControlShadow, VccCode and VppCode, which
// the tests read and set directly.
class LinkOnSim : public ::testing::Test {
 protected:
  LinkOnSim() {
    SetLinkPorts(Settings.PortAdress);
    // Events and the timing test read the trace from memory, so it has to be on before the first
    // transfer.
    box.SetMemoryTrace(true);
  }

  // Trace events of one kind, without time stamps.
  std::vector<std::string> Events(std::initializer_list<sim::TraceKind> kinds) const {
    // The result keeps the order of the trace, whatever the order of the kinds asked for; the
    // sequence checks rely on that.
    std::vector<std::string> events;
    for (const sim::TraceEvent& e : box.Trace()) {
      for (const sim::TraceKind k : kinds) {
        if (e.kind != k) continue;
        const std::string line = sim::FormatTraceLine(e);
        // Cuts the time and the blank after it: "84000 reg 10 0xA5" becomes "reg 10 0xA5".
        events.push_back(line.substr(line.find(' ') + 1));
      }
    }
    return events;
  }

  // Members go in reverse order: the port is detached while the box still exists, and the link's
  // state is dealt with last.
  ScopedLinkState link_state_;
  sim::SimulatedProgrammer box;
  win::ScopedPort port_{box};
  ScopedRecordingMessageBoxes messages;
};

TEST_F(LinkOnSim, SearchFindsTheBoxAndItsSelfTestPassesSilently) {
  EXPECT_EQ(SearchProgrammer(), kLinkOk);
  EXPECT_TRUE(messages.events().empty());
  EXPECT_TRUE(box.ChipLive(sim::Chip8255::kLower));
  EXPECT_TRUE(box.ChipLive(sim::Chip8255::kUpper));
  EXPECT_EQ(box.SocketLevels(), 0u);
  EXPECT_EQ(box.VccDacCode(), 0);
  EXPECT_EQ(box.VppDacCode(), 0);
  // Two control words, five zeroed registers, two DAC loads of 51, three test bytes each with
  // its read-back, and the closing zero on the data lines.
  EXPECT_EQ(box.CompletedTransfers(), 2u + 5u + 2u * 51u + 3u * 3u + 1u);
  // The shadow shows where the search leaves the control port: the data register still selected
  // and the request line released, ready for the next transfer.
  EXPECT_EQ(ControlShadow, reg::kData | lpt::kRequestReleased);
  const std::vector<std::string> transfers = Events({sim::TraceKind::kReg});
  ASSERT_GE(transfers.size(), 2u);
  // The control words have to come first: an 8255 drives nothing until it is set to outputs, and a
  // mode word clears what its ports held.
  EXPECT_EQ(transfers[0], "reg 12 0x80");
  EXPECT_EQ(transfers[1], "reg 14 0x80");
}

// A wrong read-back is reported but does not fail the search, which still returns kLinkOk. Only
// bytes that the fault alters are named: with D0 stuck low 0xA5 reads 0xA4, while 0x00 and 0x5A
// have that bit clear anyway. Swapping D0 and D1 turns the low bits 10 of 0x5A into 01, giving
// 0x59.
TEST_F(LinkOnSim, SelfTestReportsWhatAFaultyDataBusReadsBack) {
  struct Case {
    const char* name;
    std::function<void(sim::SimulatedProgrammer&)> fault;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"D0 stuck low",
       [](auto& b) { b.SetDataStuckLow(0x01); },
       {"Testbyte 0xA5 stimmt nicht !!\n\nGelesen: 0xA4"}},
      {"D7 stuck high",
       [](auto& b) { b.SetDataStuckHigh(0x80); },
       {"Testbyte 0x00 stimmt nicht !!\n\nGelesen: 0x80",
        "Testbyte 0x5A stimmt nicht !!\n\nGelesen: 0xDA"}},
      {"every line stuck high",
       [](auto& b) { b.SetDataStuckHigh(0xFF); },
       {"Testbyte 0x00 stimmt nicht !!\n\nGelesen: 0xFF",
        "Testbyte 0x5A stimmt nicht !!\n\nGelesen: 0xFF",
        "Testbyte 0xA5 stimmt nicht !!\n\nGelesen: 0xFF"}},
      {"D0 and D1 swapped",
       [](auto& b) { b.SetDataSwap(0, 1); },
       {"Testbyte 0x5A stimmt nicht !!\n\nGelesen: 0x59",
        "Testbyte 0xA5 stimmt nicht !!\n\nGelesen: 0xA6"}},
      {"a chip left in the socket",
       [](auto& b) { b.SetChipInSocket(0x00); },
       {"Testbyte 0x5A stimmt nicht !!\n\nGelesen: 0x00",
        "Testbyte 0xA5 stimmt nicht !!\n\nGelesen: 0x00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one box, so the fault of the previous case has to go before the next is set.
    box.SetFaults({});
    c.fault(box);
    messages.Clear();
    EXPECT_EQ(SearchProgrammer(), kLinkOk);
    EXPECT_EQ(messages.Texts(), c.texts);
    EXPECT_EQ(messages.BeepCount(), static_cast<int>(c.texts.size()));
  }
}

TEST_F(LinkOnSim, SearchFailsWithTheLinksMessageForEachDeadBox) {
  struct Case {
    const char* name;
    std::function<void(sim::SimulatedProgrammer&)> fault;
    int result;
    std::vector<std::string> texts;
  };
  // What the status port shows before the first request decides the result. With bit 7 up, as in
  // 0xFF, the PIC never looks idle and the search ends with kLinkTimeout. With 0x00 it looks idle,
  // the request goes out, and the missing answer is blamed on the 8255 being addressed, the lower
  // one first.
  const Case cases[] = {
      {"no programmer, status 0xFF",
       [](auto& b) { b.SetNoAnswer(0xFF); },
       kLinkTimeout,
       {"Der Pic reagiert nicht !!"}},
      {"no programmer, status 0x00",
       [](auto& b) { b.SetNoAnswer(0x00); },
       kLink8255Silent,
       {kTimeoutMessage, "Der untere 8255 meldet sich nicht !"}},
      {"PIC never idle",
       [](auto& b) { b.SetPicNeverIdle(true); },
       kLinkTimeout,
       {"Der Pic reagiert nicht !!"}},
      {"lower 8255 dead",
       [](auto& b) { b.Set8255Dead(sim::Chip8255::kLower, true); },
       kLink8255Silent,
       {kTimeoutMessage, "Der untere 8255 meldet sich nicht !"}},
      {"upper 8255 dead",
       [](auto& b) { b.Set8255Dead(sim::Chip8255::kUpper, true); },
       kLink8255Silent,
       {kTimeoutMessage, "Der obere 8255 meldet sich nicht !"}},
      // TimeOut reads of 1 us each give up after one second.
      {"PIC slower than the time-out",
       [](auto& b) { b.SetSlowPicNs(2'000'000'000); },
       kLink8255Silent,
       {kTimeoutMessage, "Der untere 8255 meldet sich nicht !"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new box for each case: a dead 8255 leaves the PIC hanging, and that would spoil the cases
    // after it. The port is declared second so that it lets go before this box is destroyed.
    sim::SimulatedProgrammer fresh;
    win::ScopedPort port(fresh);
    c.fault(fresh);
    messages.Clear();
    // A value other than zero, so that the check below proves the search clears the shadows even
    // when it fails.
    ShadowRegs[reg::kData] = 0x55;
    EXPECT_EQ(SearchProgrammer(), c.result);
    EXPECT_EQ(messages.Texts(), c.texts);
    for (const std::uint8_t r : {0, 2, 4, 6, 8, 10}) EXPECT_EQ(ShadowRegs[r], 0) << int(r);
  }
}

TEST_F(LinkOnSim, DeadLowerChipHangsThePicUntilItComesBack) {
  box.Set8255Dead(sim::Chip8255::kLower, true);
  EXPECT_EQ(SearchProgrammer(), kLink8255Silent);
  // The PIC still waits for the chip: the next attempt finds it busy.
  messages.Clear();
  // The same fault now gives another result, because the request is never made: the busy PIC is
  // noticed first.
  EXPECT_EQ(SearchProgrammer(), kLinkTimeout);
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Der Pic reagiert nicht !!"});

  // Reviving the chip is enough to free the PIC; the search needs no reset of the box in between.
  box.Set8255Dead(sim::Chip8255::kLower, false);
  messages.Clear();
  EXPECT_EQ(SearchProgrammer(), kLinkOk);
  EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(LinkOnSim, SlowPicWithinTheTimeOutStillAnswers) {
  box.SetSlowPicNs(1'000'000);
  EXPECT_EQ(SearchProgrammer(), kLinkOk);
  EXPECT_TRUE(messages.events().empty());
  // The search makes 119 transfers, each waiting once for the answer and once for its end. At 1 ms
  // a wait that is more than 238 ms.
  EXPECT_GT(box.NowNs(), 119u * 2'000'000u);
}

TEST_F(LinkOnSim, HalfSecondDelayTakesHalfASecondOfVirtualTime) {
  ASSERT_EQ(SearchProgrammer(), kLinkOk);
  // The transfer count expected below holds only for 85 us per transfer.
  ASSERT_EQ(Settings.TimeBaseKorr, 85);
  box.ClearTrace();
  const std::uint64_t start_ns = box.NowNs();
  EXPECT_EQ(DelayMs(500), kLinkOk);
  const std::uint64_t elapsed_ns = box.NowNs() - start_ns;

  // The timing line, bit 5 of register 4, from the trace of its transfers.
  std::vector<const sim::TraceEvent*> reg4;
  // The pointers lead into the box's own trace, so it must not be cleared before the last check on
  // them.
  for (const sim::TraceEvent& e : box.Trace())
    if (e.kind == sim::TraceKind::kReg && e.number == reg::kStrobeDac) reg4.push_back(&e);
  // 500 ms at 85 us each gives 5882 whole periods, and one more transfer drops the line: 5882 * 85
  // us is 499.97 ms.
  ASSERT_EQ(reg4.size(), 5883u);
  ASSERT_TRUE(reg4.front()->value & reg::kTimingLine);
  ASSERT_FALSE(reg4.back()->value & reg::kTimingLine);
  const std::uint64_t high_ns = reg4.back()->time_ns - reg4.front()->time_ns;
  EXPECT_EQ(high_ns, 5882u * 85'000u);
  EXPECT_NEAR(static_cast<double>(high_ns), 500e6, 5e6);
  EXPECT_NEAR(static_cast<double>(elapsed_ns), 500e6, 5e6);
}

TEST_F(LinkOnSim, ReadBackReturnsEveryByteWrittenToTheDataLines) {
  ASSERT_EQ(SearchProgrammer(), kLinkOk);
  // The counter is wider than a byte; an eight-bit one would wrap from 0xFF to 0 and never end the
  // loop.
  for (unsigned v = 0; v <= 0xFF; ++v) {
    ASSERT_EQ(WriteReg(reg::kData, v), kLinkOk);
    ASSERT_EQ(ReadBack(), v);
  }
  EXPECT_TRUE(messages.events().empty());
}

TEST_F(LinkOnSim, SupplyDacLoadSetsBothLevelsAndKeepsCeUp) {
  ASSERT_EQ(SearchProgrammer(), kLinkOk);
  // CE shares its register with the DAC lines, so it is set in the shadow as well as in the box; a
  // load that started from a stale shadow would drop it.
  ShadowRegs[reg::kStrobeDac] |= reg::kCE;
  WriteReg(reg::kStrobeDac, ShadowRegs[reg::kStrobeDac]);
  box.ClearTrace();
  // The two codes have different steps: 170 * 0.05 V and 85 * 0.1 V both come to 8.5 V.
  VccCode = 170;
  VppCode = 85;
  EXPECT_EQ(LoadSupplyDac(), kLinkOk);
  EXPECT_DOUBLE_EQ(box.VccVolts(), 8.5);
  EXPECT_DOUBLE_EQ(box.VppVolts(), 8.5);
  // Line events are asked for too and none may appear, so CE does not dip even for a moment during
  // the load.
  EXPECT_EQ(Events({sim::TraceKind::kSupply, sim::TraceKind::kLine}),
            (std::vector<std::string>{"supply VCC 8.50", "supply VPP 8.50"}));
  EXPECT_TRUE(box.LineLevel("CE"));
}

TEST_F(LinkOnSim, SwitchOffLowersVppBeforeItsRelaysAndVccAfterItsRelays) {
  ASSERT_EQ(SearchProgrammer(), kLinkOk);
  ShadowRegs[reg::kVppRelays] |= reg::kVppPin1 | reg::kVccPin32;
  WriteReg(reg::kVppRelays, ShadowRegs[reg::kVppRelays]);
  ShadowRegs[reg::kHighAddressVccRelays] |= reg::kVccPin28;
  WriteReg(reg::kHighAddressVccRelays, ShadowRegs[reg::kHighAddressVccRelays]);
  // 5 V on VCC and 12 V on VPP.
  VccCode = 100;
  VppCode = 120;
  LoadSupplyDac();
  box.ClearTrace();

  SwitchOff();
  // Each DAC load reports both supplies, changed or not, so the two loads give four supply lines.
  // The first takes VPP to zero with VCC still at 5 V; the second takes VCC down once every relay
  // is open.
  EXPECT_EQ(Events({sim::TraceKind::kRelay, sim::TraceKind::kSupply}),
            (std::vector<std::string>{"supply VCC 5.00", "supply VPP 0.00", "relay VPP 1 off",
                                      "relay VCC 28 off", "relay VCC 32 off", "supply VCC 0.00",
                                      "supply VPP 0.00"}));
  EXPECT_EQ(box.SocketLevels(), 0u);
  EXPECT_TRUE(messages.events().empty());
}

}  // namespace
