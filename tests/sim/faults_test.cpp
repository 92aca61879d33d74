// SPDX-License-Identifier: GPL-3.0-or-later
// Faults switched on and off while the box runs, seen through the port seam.
#include <functional>

#include "sim_fixture.h"

namespace {

using SimFaults = SimTest;

TEST_F(SimFaults, NoProgrammerReadsTheConstantStatusAndSeesNoWrites) {
  // A transfer needs status bit 7 to rise when the byte is taken and to fall after the release.
  // 0x00 holds it down and 0xFF and 0x87 hold it up, so with each constant one of the two edges
  // never comes.
  for (const std::uint8_t constant : {0x00, 0xFF, 0x87}) {
    SCOPED_TRACE(int(constant));
    sim::SimulatedProgrammer fresh;
    fresh.SetNoAnswer(constant);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(fresh.In(kStatusPort), constant);
    EXPECT_FALSE(TransferOn(fresh, reg::kData, 0x11, 1000).finished);
    // A further millisecond gives a box that had noticed the request ample time to act on it
    // before the counters are read.
    fresh.AdvanceNs(1'000'000);
    EXPECT_EQ(fresh.CompletedTransfers(), 0u);
    EXPECT_EQ(fresh.Output(reg::kData), 0);
  }
}

// The port keeps its levels while the box is off the cable, so a request raised in that time is
// still standing when the box returns. It is then served from that moment: the millisecond already
// waited does not count, bit 7 is still down at once and is up 41 us later.
TEST_F(SimFaults, BoxBackOnTheCableTakesUpTheRequestLineAsItStands) {
  box.SetNoAnswer(0xFF);
  box.Out(kDataPort, 0x11);
  box.Out(kControlPort, reg::kData);  // a request the box does not see
  box.AdvanceNs(1'000'000);
  box.SetNoAnswer(std::nullopt);
  EXPECT_EQ(box.In(kStatusPort), 0x00);
  box.AdvanceNs(41'000);
  EXPECT_EQ(box.In(kStatusPort), lpt::kPicAnswer);
  box.Out(kControlPort, reg::kData | lpt::kRequestReleased);
  box.AdvanceNs(41'000);
  EXPECT_EQ(box.In(kStatusPort), 0x00);
  // 0x11 was written once, before the box came back, so the byte is taken from the level still
  // held on the data lines.
  EXPECT_EQ(box.Trace().back().value, 0x11);
}

TEST_F(SimFaults, PicThatNeverIdlesHoldsBitSevenAndTakesNothing) {
  box.SetPicNeverIdle(true);
  EXPECT_EQ(box.In(kStatusPort), lpt::kPicAnswer);
  const auto h = Transfer(reg::kData, 0x11, 1000);
  EXPECT_TRUE(h.taken);  // bit 7 is up from the start
  // The end of a transfer is bit 7 falling again after the release, which this fault prevents.
  EXPECT_FALSE(h.finished);
  EXPECT_EQ(box.CompletedTransfers(), 0u);

  // Switched off, the PIC starts afresh and is idle.
  box.SetPicNeverIdle(false);
  EXPECT_EQ(box.In(kStatusPort), 0x00);
  EXPECT_TRUE(Transfer(reg::kData, 0x22).finished);
  EXPECT_EQ(box.Trace().back().value, 0x22);
}

// A control word sent to a dead chip is held by the PIC, not dropped. When the chip comes back,
// the word is carried out without a new request, and the PIC is then free for the next transfer.
TEST_F(SimFaults, DeadChipHangsThePicOnItsControlWordUntilItComesBack) {
  struct Case {
    sim::Chip8255 chip;
    std::uint8_t control;
    std::uint8_t other_control;
  };
  for (const Case& c :
       {Case{sim::Chip8255::kLower, reg::kLower8255Control, reg::kUpper8255Control},
        Case{sim::Chip8255::kUpper, reg::kUpper8255Control, reg::kLower8255Control}}) {
    SCOPED_TRACE(int(c.control));
    sim::SimulatedProgrammer fresh;
    fresh.SetMemoryTrace(true);
    fresh.Set8255Dead(c.chip, true);

    // The other chip takes its word as usual.
    EXPECT_TRUE(TransferOn(fresh, c.other_control, reg::k8255AllOutputs).finished);

    const auto h = TransferOn(fresh, c.control, reg::k8255AllOutputs, 10000);
    EXPECT_TRUE(h.taken);
    EXPECT_FALSE(h.finished);
    EXPECT_FALSE(fresh.ChipLive(c.chip));
    // Hung: bit 7 stays up and the next request gets nowhere.
    const auto next = TransferOn(fresh, reg::kData, 0x01, 10000);
    EXPECT_FALSE(next.finished);
    // The one completed transfer is the control word to the other chip.
    EXPECT_EQ(fresh.CompletedTransfers(), 1u);

    fresh.Set8255Dead(c.chip, false);
    // No time is advanced after the revival, so this is also the stamp that the held control word
    // must carry in the trace.
    const std::uint64_t back_ns = fresh.NowNs();
    EXPECT_TRUE(fresh.ChipLive(c.chip));
    const std::vector<std::string> lines = fresh.TraceLines();
    // ASSERT stops the test here if the trace is too short, because size() - 1 on an empty vector
    // would wrap round and index out of range.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 1],
              std::to_string(back_ns) + " reg " + std::to_string(c.control) + " 0x80");
    EXPECT_EQ(fresh.In(kStatusPort), 0x00);
    EXPECT_TRUE(TransferOn(fresh, reg::kData, 0x02).finished);
  }
}

TEST_F(SimFaults, StuckAndSwappedDataLinesShowAtTheSocketAndInTheReadBack) {
  struct Case {
    const char* name;
    std::function<void(sim::SimulatedProgrammer&)> fault;
    std::uint8_t written, at_socket;
  };
  // A stuck line shows only in a byte that needs the other level: with D0 low, 0xA5 becomes 0xA4
  // but 0x5A stays. A swap likewise needs two differing bits: 0x5A has D1 set and D0 clear, so it
  // becomes 0x59, while 0x84 has both D7 and D2 set and does not change.
  const Case cases[] = {
      {"D0 low", [](auto& b) { b.SetDataStuckLow(0x01); }, 0xA5, 0xA4},
      {"D0 low", [](auto& b) { b.SetDataStuckLow(0x01); }, 0x5A, 0x5A},
      {"D7 high", [](auto& b) { b.SetDataStuckHigh(0x80); }, 0x00, 0x80},
      {"all high", [](auto& b) { b.SetDataStuckHigh(0xFF); }, 0x5A, 0xFF},
      {"low wins over high",
       [](auto& b) {
         b.SetDataStuckHigh(0x0F);
         b.SetDataStuckLow(0x03);
       },
       0x00, 0x0C},
      {"D0 and D1 swapped", [](auto& b) { b.SetDataSwap(0, 1); }, 0x01, 0x02},
      {"D0 and D1 swapped", [](auto& b) { b.SetDataSwap(0, 1); }, 0x5A, 0x59},
      {"D7 and D2 swapped", [](auto& b) { b.SetDataSwap(7, 2); }, 0x84, 0x84},
      {"D7 and D2 swapped", [](auto& b) { b.SetDataSwap(7, 2); }, 0x80, 0x04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", 0x" << std::hex << int(c.written));
    sim::SimulatedProgrammer fresh;
    // The upper chip has to be set to outputs first, or the data byte would not reach the socket.
    ASSERT_TRUE(TransferOn(fresh, reg::kUpper8255Control, reg::k8255AllOutputs).finished);
    c.fault(fresh);
    ASSERT_TRUE(TransferOn(fresh, reg::kData, c.written).finished);
    EXPECT_EQ(fresh.DataBus(), c.at_socket);
    for (int bit = 0; bit < 8; ++bit)
      EXPECT_EQ(fresh.LineLevel("D" + std::to_string(bit)), (c.at_socket >> bit & 1) != 0) << bit;
    // What the PIC reads back is the socket side, nibble by nibble.
    const std::uint8_t low = TransferOn(fresh, reg::kStrobeDac, 0).final_status;
    const std::uint8_t high = TransferOn(fresh, reg::kVppRelays, 0).final_status;
    // Gathers the four status bits that carry a nibble into a number from 0 to 15, lowest data
    // line first.
    const auto nibble = [](std::uint8_t s) {
      return (s & lpt::kNibbleBit0 ? 1 : 0) | (s & lpt::kNibbleBit1 ? 2 : 0) |
             (s & lpt::kNibbleBit2 ? 4 : 0) | (s & lpt::kNibbleBit3 ? 8 : 0);
    };
    // The shift binds tighter than the OR: for 0xA4 the nibbles are 4 and 10, and 4 | 10 << 4
    // gives 0xA4 again.
    EXPECT_EQ(nibble(low) | nibble(high) << 4, c.at_socket);
  }
}

// Faults act on the level at the socket, not on the byte the chip holds. D0 therefore returns to 1
// when the fault goes, with no new write, and each fault event comes before the line change it
// causes, at the same time stamp.
TEST_F(SimFaults, BusFaultsSwitchedWhileLinesAreUpChangeThemAtOnce) {
  StartChips();
  ASSERT_TRUE(Transfer(reg::kData, 0x01).finished);
  const std::size_t from = box.Trace().size();
  const std::uint64_t t = box.NowNs();
  box.SetDataStuckLow(0x01);
  box.SetDataStuckLow(0x00);
  const std::string ts = std::to_string(t);
  EXPECT_EQ(LinesFrom(from),
            (std::vector<std::string>{ts + " fault DataStuckLow 0x01", ts + " line D0 0",
                                      ts + " fault DataStuckLow 0x00", ts + " line D0 1"}));
}

TEST_F(SimFaults, SwapNeedsTwoDifferentLinesZeroToSeven) {
  for (const auto& [a, b] : {std::pair{8, 0}, std::pair{0, 8}, std::pair{-1, 2}, std::pair{3, 3}})
    EXPECT_FALSE(box.SetDataSwap(a, b)) << a << "," << b;
  EXPECT_FALSE(box.faults().data_swap.has_value());
  // SetFaults takes a whole set at once and must refuse a bad pair just as the single setter does.
  sim::Faults f;
  f.data_swap = std::pair<std::uint8_t, std::uint8_t>{9, 1};
  EXPECT_FALSE(box.SetFaults(f));
  // Refused settings leave no event, so the list compared below holds the two accepted changes
  // alone. Both carry time 0 because nothing has advanced the clock.
  EXPECT_TRUE(box.Trace().empty());
  EXPECT_TRUE(box.SetDataSwap(6, 7));
  box.ClearDataSwap();
  EXPECT_EQ(box.TraceLines(),
            (std::vector<std::string>{"0 fault DataSwap 6,7", "0 fault DataSwap off"}));
}

TEST_F(SimFaults, SlowPicStretchesEveryPhase) {
  box.SetSlowPicNs(200'000);
  auto h = Transfer(reg::kData, 0x00);
  ASSERT_TRUE(h.finished);
  EXPECT_EQ(h.taken_ns - h.request_ns, 200'000u);
  EXPECT_EQ(h.finished_ns - h.release_ns, 200'000u);
  // Zero means the usual speed, not phases of no length: a whole transfer then takes 85 us,
  // against 400 us for the two slowed phases alone.
  box.SetSlowPicNs(0);
  h = Transfer(reg::kData, 0x00);
  EXPECT_EQ(h.end_ns - h.start_ns, 85'000u);
}

TEST_F(SimFaults, ChipInTheSocketPullsTheDataBusWhileCeAndOeAreLow) {
  StartChips();
  box.SetChipInSocket(0x0F);
  // The strobes are still 0 after the chips start, so CE and OE are low and the socketed chip is
  // already driving: 0xFF written shows as 0x0F.
  ASSERT_TRUE(Transfer(reg::kData, 0xFF).finished);
  EXPECT_EQ(box.DataBus(), 0x0F);
  ASSERT_TRUE(Transfer(reg::kStrobeDac, reg::kCE).finished);  // chip deselected
  EXPECT_EQ(box.DataBus(), 0xFF);
  // Writing kOE alone lowers CE again, so this step proves that OE by itself is enough to release
  // the bus.
  ASSERT_TRUE(Transfer(reg::kStrobeDac, reg::kOE).finished);  // outputs off
  EXPECT_EQ(box.DataBus(), 0xFF);
  ASSERT_TRUE(Transfer(reg::kStrobeDac, 0).finished);
  EXPECT_EQ(box.DataBus(), 0x0F);
  box.SetChipInSocket(std::nullopt);
  EXPECT_EQ(box.DataBus(), 0xFF);
}

TEST_F(SimFaults, EveryFaultChangeIsTracedOnceWithItsSettingsValue) {
  struct Case {
    std::function<void(sim::SimulatedProgrammer&)> change;
    const char* event;  // empty: the value did not change
  };
  // The cases share one box and build on each other, so their order matters: a repeated value is
  // silent only because the case before it set it. NoAnswer 0x00 differs from off, since a
  // constant zero is still a fault.
  const Case cases[] = {
      {[](auto& b) { b.SetNoAnswer(0xFF); }, "fault NoAnswer 0xFF"},
      {[](auto& b) { b.SetNoAnswer(0xFF); }, ""},
      {[](auto& b) { b.SetNoAnswer(0x00); }, "fault NoAnswer 0x00"},
      {[](auto& b) { b.SetNoAnswer(std::nullopt); }, "fault NoAnswer off"},
      {[](auto& b) { b.SetPicNeverIdle(true); }, "fault PicNeverIdle 1"},
      {[](auto& b) { b.SetPicNeverIdle(false); }, "fault PicNeverIdle 0"},
      {[](auto& b) { b.Set8255Dead(sim::Chip8255::kLower, true); }, "fault Lower8255Dead 1"},
      {[](auto& b) { b.Set8255Dead(sim::Chip8255::kUpper, true); }, "fault Upper8255Dead 1"},
      {[](auto& b) { b.Set8255Dead(sim::Chip8255::kUpper, true); }, ""},
      {[](auto& b) { b.SetDataStuckLow(0x81); }, "fault DataStuckLow 0x81"},
      {[](auto& b) { b.SetDataStuckHigh(0x0A); }, "fault DataStuckHigh 0x0A"},
      {[](auto& b) { b.SetDataSwap(0, 1); }, "fault DataSwap 0,1"},
      {[](auto& b) { b.SetSlowPicNs(2'000'000); }, "fault SlowPicNs 2000000"},
      {[](auto& b) { b.SetChipInSocket(0xFF); }, "fault ChipInSocket 0xFF"},
      {[](auto& b) { b.SetChipInSocket(std::nullopt); }, "fault ChipInSocket off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    const std::size_t from = box.Trace().size();
    c.change(box);
    std::vector<std::string> faults;
    // Faults can also move lines, and those events are left out. Searching backwards from position
    // 0 can match only at the start, so this is a prefix test.
    for (const std::string& e : EventsFrom(from))
      if (e.rfind("fault ", 0) == 0) faults.push_back(e);
    if (*c.event == '\0') {
      EXPECT_TRUE(faults.empty());
    } else {
      // Comparing the whole list also catches a change that is traced twice.
      EXPECT_EQ(faults, std::vector<std::string>{c.event});
    }
  }
}

}  // namespace
