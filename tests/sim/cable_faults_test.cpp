// SPDX-License-Identifier: GPL-3.0-or-later
// The cable's faults (the printer-port lines open or stuck), two socket data lines bridged and
// a socket data line that fails now and then: what the box does with them, seen through the
// program's own link, and how they are traced.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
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
#include "sim_fixture.h"

namespace {

class CableOnLink : public ::testing::Test {
 protected:
  CableOnLink() { SetLinkPorts(Settings.PortAdress); }

  ScopedLinkState link_state_;
  sim::SimulatedProgrammer box;
  win::ScopedPort port_{box};
  ScopedRecordingMessageBoxes messages;
};

// The fixture's hand-made transfer, for tests that make boxes of their own.
struct Hand : SimTest {
  using SimTest::TransferOn;
};

sim::CableLineFaults Open(std::uint8_t mask) {
  return {.open = mask};
}
sim::CableLineFaults Low(std::uint8_t mask) {
  return {.stuck_low = mask};
}
sim::CableLineFaults High(std::uint8_t mask) {
  return {.stuck_high = mask};
}

// Every line of the cable, open and stuck, as the search meets it: its result and its messages.
TEST_F(CableOnLink, EachCableLineGivesTheSearchItsOwnSymptoms) {
  const std::string timeout = kTimeoutMessage;
  const auto test_byte = [](std::uint8_t sent, std::uint8_t read) {
    return TestByteMessage(sent, read);
  };
  struct Case {
    const char* name;
    std::function<void(sim::SimulatedProgrammer&)> fault;
    int result;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      // Read-back lines: each spoils one bit of each nibble, in ReadBack's pattern.
      {"status bit 5 (D3 and D7) stuck low",
       [](auto& b) { b.SetCableStatus(Low(0x20)); },
       kLinkOk,
       {test_byte(0x5A, 0x52), test_byte(0xA5, 0x25)}},
      {"status bit 6 (D0 and D4) open, reads 1",
       [](auto& b) { b.SetCableStatus(Open(0x40)); },
       kLinkOk,
       {test_byte(0x00, 0x11), test_byte(0x5A, 0x5B), test_byte(0xA5, 0xB5)}},
      {"status bit 3 (D1 and D5) stuck high",
       [](auto& b) { b.SetCableStatus(High(0x08)); },
       kLinkOk,
       {test_byte(0x00, 0x22), test_byte(0x5A, 0x7A), test_byte(0xA5, 0xA7)}},
      // The handshake answer.
      {"status bit 7 stuck high",
       [](auto& b) { b.SetCableStatus(High(0x80)); },
       kLinkTimeout,
       {kPicSilentMessage}},
      {"status bit 7 stuck low",
       [](auto& b) { b.SetCableStatus(Low(0x80)); },
       kLink8255Silent,
       {timeout, kLower8255SilentMessage}},
      {"status bit 7 open (Busy is inverted: reads 0)",
       [](auto& b) { b.SetCableStatus(Open(0x80)); },
       kLink8255Silent,
       {timeout, kLower8255SilentMessage}},
      // The request line: never seen, or never released.
      {"request line stuck high",
       [](auto& b) { b.SetCableControl(High(0x01)); },
       kLink8255Silent,
       {timeout, kLower8255SilentMessage}},
      {"request line open (inverted: always requesting)",
       [](auto& b) { b.SetCableControl(Open(0x01)); },
       kLink8255Silent,
       {timeout, kLower8255SilentMessage}},
      // A register line: 14 arrives as 12, so the upper chip never starts and 10 goes to 8.
      {"register bit 1 stuck low",
       [](auto& b) { b.SetCableControl(Low(0x02)); },
       kLinkOk,
       {test_byte(0x5A, 0x00), test_byte(0xA5, 0x00)}},
      // Register bit 2 open reads 1 (not inverted): 10 arrives as 14, a mode word of its own.
      {"register bit 2 open",
       [](auto& b) { b.SetCableControl(Open(0x04)); },
       kLinkOk,
       {test_byte(0x5A, 0x00), test_byte(0xA5, 0x00)}},
      // Data lines of the cable carry every byte: with D7 low the mode words are no mode words.
      {"cable D7 stuck low",
       [](auto& b) { b.SetCableData(Low(0x80)); },
       kLinkOk,
       {test_byte(0x5A, 0x00), test_byte(0xA5, 0x00)}},
      {"cable D3 stuck low",
       [](auto& b) { b.SetCableData(Low(0x08)); },
       kLinkOk,
       {test_byte(0x5A, 0x52)}},
      {"cable D0 open, reads 1: the mode word 0x81 starts no chip",
       [](auto& b) { b.SetCableData(Open(0x01)); },
       kLinkOk,
       {test_byte(0x5A, 0x00), test_byte(0xA5, 0x00)}},
      // Socket lines bridged: where one is low, both are.
      {"socket D2 and D3 bridged",
       [](auto& b) { b.SetDataBridge(2, 3); },
       kLinkOk,
       {test_byte(0x5A, 0x52), test_byte(0xA5, 0xA1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box.SetFaults({});
    c.fault(box);
    messages.Clear();
    EXPECT_EQ(SearchProgrammer(), c.result);
    EXPECT_EQ(messages.Texts(), c.texts);
  }
}

TEST_F(CableOnLink, HealthyCableAfterFaultsSwitchedOffFindsTheBoxAgain) {
  box.SetCableControl(Open(0x01));
  EXPECT_EQ(SearchProgrammer(), kLink8255Silent);
  box.SetFaults({});
  messages.Clear();
  EXPECT_EQ(SearchProgrammer(), kLinkOk);
  EXPECT_TRUE(messages.Texts().empty());
}

// The data bus at the socket for each bridge: wired together, the low one wins.
TEST(SimBridge, BridgedLinesReadTheAndOfBoth) {
  struct Case {
    int a, b;
    std::uint8_t written, at_socket;
  };
  for (const Case& c : {Case{3, 4, 0x08, 0x00}, Case{3, 4, 0x18, 0x18}, Case{3, 4, 0x10, 0x00},
                        Case{0, 7, 0x7F, 0x7E}, Case{0, 7, 0xFE, 0x7E}, Case{0, 7, 0x81, 0x81}}) {
    SCOPED_TRACE(testing::Message() << c.a << "," << c.b << " 0x" << std::hex << int(c.written));
    sim::SimulatedProgrammer box;
    ASSERT_TRUE(Hand::TransferOn(box, reg::kUpper8255Control, reg::k8255AllOutputs).finished);
    ASSERT_TRUE(box.SetDataBridge(c.a, c.b));
    ASSERT_TRUE(Hand::TransferOn(box, reg::kData, c.written).finished);
    EXPECT_EQ(box.DataBus(), c.at_socket);
  }
}

// The byte the PIC reads back through the status lines after writing `value`.
std::uint8_t ReadBackOn(sim::SimulatedProgrammer& box, std::uint8_t value) {
  const auto nibble = [](std::uint8_t s) {
    return (s & lpt::kNibbleBit0 ? 1 : 0) | (s & lpt::kNibbleBit1 ? 2 : 0) |
           (s & lpt::kNibbleBit2 ? 4 : 0) | (s & lpt::kNibbleBit3 ? 8 : 0);
  };
  Hand::TransferOn(box, reg::kData, value);
  const std::uint8_t low = Hand::TransferOn(box, reg::kStrobeDac, 0).final_status;
  const std::uint8_t high = Hand::TransferOn(box, reg::kVppRelays, 0).final_status;
  return static_cast<std::uint8_t>(nibble(low) | nibble(high) << 4);
}

// Which reads of `reads` read-backs of alternating bytes came back wrong, and how.
std::vector<std::uint8_t> Misreads(std::uint64_t seed, std::uint32_t ppm, int reads) {
  sim::SimulatedProgrammer box;
  Hand::TransferOn(box, reg::kLower8255Control, reg::k8255AllOutputs);
  Hand::TransferOn(box, reg::kUpper8255Control, reg::k8255AllOutputs);
  EXPECT_TRUE(box.SetDataIntermittent(sim::Intermittent{3, ppm, seed}));
  std::vector<std::uint8_t> wrong(static_cast<std::size_t>(reads));
  for (int i = 0; i < reads; ++i) {
    const auto value = static_cast<std::uint8_t>(i * 37);
    wrong[static_cast<std::size_t>(i)] = ReadBackOn(box, value) ^ value;
  }
  return wrong;
}

TEST(SimIntermittent, FailsAtItsRateOnItsLineAloneAndTheSameSeedRepeatsIt) {
  constexpr int kReads = 20000;
  for (const std::uint32_t ppm : {10'000u, 200'000u}) {
    SCOPED_TRACE(ppm);
    const std::vector<std::uint8_t> wrong = Misreads(7, ppm, kReads);
    int failures = 0;
    for (const std::uint8_t w : wrong) {
      ASSERT_TRUE(w == 0 || w == 0x08) << int(w);  // only D3, never another line
      failures += w != 0;
    }
    // Binomial: within four standard deviations of the rate.
    const double expected = kReads * (ppm / 1e6);
    const double sigma = std::sqrt(expected * (1 - ppm / 1e6));
    EXPECT_NEAR(failures, expected, 4 * sigma);
    EXPECT_EQ(Misreads(7, ppm, kReads), wrong);
    EXPECT_NE(Misreads(8, ppm, kReads), wrong);
  }
}

TEST(SimIntermittent, SwitchedAgainStartsFromItsSeedAgain) {
  sim::SimulatedProgrammer box;
  Hand::TransferOn(box, reg::kUpper8255Control, reg::k8255AllOutputs);
  const auto run = [&box] {
    std::vector<std::uint8_t> reads;
    for (int i = 0; i < 200; ++i) reads.push_back(ReadBackOn(box, 0xFF));
    return reads;
  };
  box.SetDataIntermittent(sim::Intermittent{5, 500'000, 99});
  const auto first = run();
  box.SetDataIntermittent(std::nullopt);
  box.SetDataIntermittent(sim::Intermittent{5, 500'000, 99});
  EXPECT_EQ(run(), first);
}

TEST(SimCableFaults, OnlyTheLinksLinesAndSensibleValuesAreTaken) {
  sim::SimulatedProgrammer box;
  box.SetMemoryTrace(true);
  EXPECT_FALSE(box.SetCableStatus(Low(0x04)));    // status bit 2 is no line of the link
  EXPECT_FALSE(box.SetCableControl(Open(0x10)));  // nor is control bit 4
  EXPECT_FALSE(box.SetDataBridge(3, 3));
  EXPECT_FALSE(box.SetDataBridge(8, 1));
  EXPECT_FALSE(box.SetDataIntermittent(sim::Intermittent{8, 1000, 1}));
  EXPECT_FALSE(box.SetDataIntermittent(sim::Intermittent{2, 0, 1}));
  EXPECT_FALSE(box.SetDataIntermittent(sim::Intermittent{2, 1'000'001, 1}));
  EXPECT_EQ(box.faults(), sim::Faults{});
  EXPECT_TRUE(box.Trace().empty());
}

TEST(SimCableFaults, EveryChangeIsTracedWithItsSettingsValue) {
  sim::SimulatedProgrammer box;
  box.SetMemoryTrace(true);
  box.SetCableData({.open = 0x01, .stuck_low = 0x80});
  box.SetCableStatus(High(0x80));
  box.SetCableControl({.open = 0x01, .stuck_high = 0x0E});
  box.SetDataBridge(3, 4);
  box.SetDataIntermittent(sim::Intermittent{3, 5'000, 42});
  box.SetDataIntermittent(sim::Intermittent{3, 200'000, 1});
  box.SetFaults({});
  EXPECT_EQ(box.TraceLines(), (std::vector<std::string>{
                                  "0 fault CableDataOpen 0x01",
                                  "0 fault CableDataStuckLow 0x80",
                                  "0 fault CableStatusStuckHigh 0x80",
                                  "0 fault CableControlOpen 0x01",
                                  "0 fault CableControlStuckHigh 0x0E",
                                  "0 fault DataBridge 3,4",
                                  "0 fault DataIntermittent 3,0.5,42",
                                  "0 fault DataIntermittent 3,20,1",
                                  "0 fault CableDataOpen 0x00",
                                  "0 fault CableDataStuckLow 0x00",
                                  "0 fault CableStatusStuckHigh 0x00",
                                  "0 fault CableControlOpen 0x00",
                                  "0 fault CableControlStuckHigh 0x00",
                                  "0 fault DataBridge off",
                                  "0 fault DataIntermittent off",
                              }));
}

}  // namespace
