// SPDX-License-Identifier: GPL-3.0-or-later
// What the box does with the bytes it takes: the two 8255, the socket lines, the relays, the
// supply DAC and the read-back nibbles.
#include <algorithm>

#include "box/socket_pins.h"
#include "sim_fixture.h"

namespace {

using SimChips = SimTest;
using SimSocket = SimTest;
using SimRelays = SimTest;
using SimDac = SimTest;
using SimReadBack = SimTest;

// Registers 0, 2, 4, 6, 8 and 10 in ascending order, so the first three sit on the lower 8255 and
// the last three on the upper one. Tests loop over this list when a rule must hold for all
// outputs, not just a sample.
constexpr std::uint8_t kOutputRegisters[] = {
    reg::kHighAddressVccRelays, reg::kMidAddress, reg::kStrobeDac,
    reg::kLowAddress,           reg::kVppRelays,  reg::kData};

// ---- 8255 ----

TEST_F(SimChips, OutputsStayOffUntilTheirChipHasItsControlWord) {
  // The handshake completes even though neither chip has had its control word, so a finished
  // transfer alone does not prove that a value reached an output.
  for (const std::uint8_t r : kOutputRegisters) ASSERT_TRUE(Transfer(r, 0xFF).finished);
  EXPECT_EQ(box.SocketLevels(), 0u);
  for (const std::uint8_t r : kOutputRegisters) EXPECT_EQ(box.Output(r), 0) << int(r);
  EXPECT_FALSE(box.ChipLive(sim::Chip8255::kLower));
  EXPECT_FALSE(box.ChipLive(sim::Chip8255::kUpper));
}

TEST_F(SimChips, LowerChipCarriesRegisters024AndUpperChip6810) {
  struct Case {
    std::uint8_t control;
    sim::Chip8255 chip;
    std::vector<std::uint8_t> live;
  };
  const Case cases[] = {
      {reg::kLower8255Control, sim::Chip8255::kLower, {0, 2, 4}},
      {reg::kUpper8255Control, sim::Chip8255::kUpper, {6, 8, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.control));
    // A new box for each case, because a chip made live in the first case would stay live in the
    // second and hide a register wired to the wrong chip. That is why the fixture's own box is not
    // used here.
    sim::SimulatedProgrammer fresh;
    ASSERT_TRUE(TransferOn(fresh, c.control, reg::k8255AllOutputs).finished);
    EXPECT_TRUE(fresh.ChipLive(c.chip));
    for (const std::uint8_t r : kOutputRegisters) {
      ASSERT_TRUE(TransferOn(fresh, r, 0x5A).finished);
      // In the lower case register 2 must read back 0x5A while register 6 stays 0x00, and in the
      // upper case the two swap.
      const bool live = std::find(c.live.begin(), c.live.end(), r) != c.live.end();
      EXPECT_EQ(fresh.Output(r), live ? 0x5A : 0x00) << int(r);
    }
  }
}

// Writing the same all-outputs word to a chip that is already live is not a no-op: it resets every
// output of that chip to 0.
TEST_F(SimChips, ModeWordClearsTheChipsOutputs) {
  StartChips();
  ASSERT_TRUE(Transfer(reg::kMidAddress, 0xFF).finished);
  ASSERT_TRUE(Transfer(reg::kData, 0xFF).finished);
  // Taken after the setup writes, so the comparison below sees only what the second control word
  // causes.
  const std::size_t from = box.Trace().size();
  ASSERT_TRUE(Transfer(reg::kLower8255Control, reg::k8255AllOutputs).finished);
  EXPECT_EQ(box.Output(reg::kMidAddress), 0);
  EXPECT_EQ(box.Output(reg::kData), 0xFF);  // the other chip is not touched
  // The transfer is logged first, then one event for each line that really fell. Only register 2
  // was high on this chip, hence eight address lines, listed in socket order rather than bit
  // order. Register 10 adds none, as it is on the upper chip.
  EXPECT_EQ(EventsFrom(from), (std::vector<std::string>{"reg 12 0x80", "line A15 0", "line A12 0",
                                                        "line A10 0", "line A11 0", "line A9 0",
                                                        "line A8 0", "line A13 0", "line A14 0"}));
}

TEST_F(SimChips, OnlyAllOutputsMakesTheOutputsDrive) {
  StartChips();
  ASSERT_TRUE(Transfer(reg::kLowAddress, 0x0F).finished);
  // A mode with inputs turns the chip's lines off; a bit set/reset word changes nothing.
  ASSERT_TRUE(Transfer(reg::kUpper8255Control, 0x01).finished);
  // Bit 7 of a control word tells the two kinds apart: 0x01 has it clear, so the chip stays live
  // and keeps 0x0F.
  EXPECT_TRUE(box.ChipLive(sim::Chip8255::kUpper));
  EXPECT_EQ(box.Output(reg::kLowAddress), 0x0F);
  // 0x9B has bit 7 set and makes all ports inputs, so the chip stops driving and A0, high until
  // now, drops.
  ASSERT_TRUE(Transfer(reg::kUpper8255Control, 0x9B).finished);
  EXPECT_FALSE(box.ChipLive(sim::Chip8255::kUpper));
  EXPECT_FALSE(box.LineLevel("A0"));
  // The transfer still finishes, but the value is not kept while the chip has inputs.
  ASSERT_TRUE(Transfer(reg::kLowAddress, 0x0F).finished);
  EXPECT_EQ(box.Output(reg::kLowAddress), 0x00);
}

// ---- Socket lines ----

TEST_F(SimSocket, EverySignalLineFollowsItsRegisterBit) {
  StartChips();
  for (std::size_t i = 0; i < kSocketPins.size(); ++i) {
    const SocketPin& p = kSocketPins[i];
    // A negative register marks a pin with no register bit behind it, so there is nothing to
    // drive.
    if (p.reg < 0) continue;
    SCOPED_TRACE(std::string(p.name));
    const auto r = static_cast<std::uint8_t>(p.reg);
    const std::size_t from = box.Trace().size();
    const auto h = Transfer(r, p.mask);
    ASSERT_TRUE(h.finished);
    EXPECT_TRUE(box.LineLevel(p.name));
    // Register 0 also carries relays and register 8 only relays besides; the line is the only
    // socket line that is up.
    EXPECT_EQ(box.SocketLevels(), 1u << i);
    // Event 0 is the transfer itself and event 1 the line change; the size check guards the index
    // that follows.
    const std::vector<std::string> events = EventsFrom(from);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[1], "line " + std::string(p.name) + " 1");
    // Drops the line again so that the next pin starts with the socket all low, which the
    // single-bit check on the levels depends on.
    ASSERT_TRUE(Transfer(r, 0).finished);
    EXPECT_FALSE(box.LineLevel(p.name));
  }
}

TEST_F(SimSocket, SupplyPinsAndUnknownNamesHaveNoLevel) {
  StartChips();
  // With every output at 0xFF a false level cannot just mean that the line is low; OE at the end
  // proves the lines are up.
  for (const std::uint8_t r : kOutputRegisters) ASSERT_TRUE(Transfer(r, 0xFF).finished);
  EXPECT_FALSE(box.LineLevel("GND"));
  EXPECT_FALSE(box.LineLevel("VCC"));
  EXPECT_FALSE(box.LineLevel("A20"));
  EXPECT_TRUE(box.LineLevel("OE"));
}

// ---- Relays ----

TEST_F(SimRelays, EachRelayFollowsItsBit) {
  struct Case {
    sim::Supply supply;
    int pin;
    std::uint8_t reg;
    std::uint8_t mask;
    const char* on_event;
  };
  // Supply and pin together identify a relay: pin 26 appears under both VCC and VPP, on different
  // registers.
  const Case cases[] = {
      {sim::Supply::kVcc, 20, reg::kHighAddressVccRelays, reg::kVccPin20, "relay VCC 20 on"},
      {sim::Supply::kVcc, 26, reg::kHighAddressVccRelays, reg::kVccPin26, "relay VCC 26 on"},
      {sim::Supply::kVcc, 28, reg::kHighAddressVccRelays, reg::kVccPin28, "relay VCC 28 on"},
      {sim::Supply::kVcc, 30, reg::kHighAddressVccRelays, reg::kVccPin30, "relay VCC 30 on"},
      {sim::Supply::kVcc, 32, reg::kVppRelays, reg::kVccPin32, "relay VCC 32 on"},
      {sim::Supply::kVpp, 1, reg::kVppRelays, reg::kVppPin1, "relay VPP 1 on"},
      {sim::Supply::kVpp, 3, reg::kVppRelays, reg::kVppPin3, "relay VPP 3 on"},
      {sim::Supply::kVpp, 6, reg::kVppRelays, reg::kVppPin6, "relay VPP 6 on"},
      {sim::Supply::kVpp, 8, reg::kVppRelays, reg::kVppPin8, "relay VPP 8 on"},
      {sim::Supply::kVpp, 24, reg::kVppRelays, reg::kVppPin24, "relay VPP 24 on"},
      {sim::Supply::kVpp, 26, reg::kVppRelays, reg::kVppPin26, "relay VPP 26 on"},
  };
  StartChips();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on_event);
    std::size_t from = box.Trace().size();
    ASSERT_TRUE(Transfer(c.reg, c.mask).finished);
    EXPECT_TRUE(box.RelayOn(c.supply, c.pin));
    const std::vector<std::string> events = EventsFrom(from);
    ASSERT_EQ(events.size(), 2u);  // the transfer and its relay, no socket line
    EXPECT_EQ(events[1], c.on_event);
    // Catches crossed bits, above all in register 8, where the VCC relay of pin 32 shares the byte
    // with all the VPP relays.
    for (const Case& other : cases)
      if (&other != &c) {
        EXPECT_FALSE(box.RelayOn(other.supply, other.pin)) << other.on_event;
      }
    from = box.Trace().size();
    // Clearing the register also leaves every relay off for the next case, so its event list again
    // holds just two entries.
    ASSERT_TRUE(Transfer(c.reg, 0).finished);
    EXPECT_FALSE(box.RelayOn(c.supply, c.pin));
    std::string off = c.on_event;
    // Swaps the final "on" for "off", so "relay VCC 20 on" becomes "relay VCC 20 off".
    off.replace(off.size() - 2, 2, "off");
    EXPECT_EQ(EventsFrom(from).back(), off);
  }
  EXPECT_FALSE(box.RelayOn(sim::Supply::kVpp, 32));  // no such relay
}

// ---- Supply DAC ----

// The load as the link makes it: 16 bits, each set on the data line, clocked up and down, then
// one latch pulse; `extra` bits of register 4 (CE, OE, timing) ride along.
class SimDacLoad : public SimTest {
 protected:
  // Takes 51 transfers: three per bit and three to finish. A failed ASSERT leaves only this
  // helper, not the calling test, which goes on to its own checks.
  void Load(std::uint8_t vcc_code, std::uint8_t vpp_code, std::uint8_t extra = 0) {
    // The VCC code goes out first, highest bit first: 170 and 85 make 0xAA55, sent as
    // 1010101001010101.
    const std::uint16_t bits = static_cast<std::uint16_t>(vcc_code << 8 | vpp_code);
    std::uint8_t r4 = extra;
    for (int i = 15; i >= 0; --i) {
      // Only the data bit is changed, so the bits in `extra` hold their level through the whole
      // load.
      r4 = (bits >> i & 1) ? (r4 | reg::kDacData) : (r4 & ~reg::kDacData);
      // Data must be settled before the clock rises, since the rising edge is what shifts the bit
      // in.
      ASSERT_TRUE(Transfer(reg::kStrobeDac, r4).finished);
      ASSERT_TRUE(Transfer(reg::kStrobeDac, r4 | reg::kDacClock).finished);
      ASSERT_TRUE(Transfer(reg::kStrobeDac, r4).finished);
    }
    ASSERT_TRUE(Transfer(reg::kStrobeDac, r4 | reg::kDacLatch).finished);
    ASSERT_TRUE(Transfer(reg::kStrobeDac, r4).finished);
    // The last VPP bit may have left the data line high; this returns register 4 to just `extra`.
    ASSERT_TRUE(Transfer(reg::kStrobeDac, r4 & ~reg::kDacData).finished);
  }

  // Scans the trace since the last clear, keeping entries that begin with "supply ".
  std::vector<std::string> SupplyEvents() const {
    std::vector<std::string> events;
    for (const std::string& e : EventsFrom(0))
      if (e.rfind("supply ", 0) == 0) events.push_back(e);
    return events;
  }
};

TEST_F(SimDacLoad, LatchSetsBothLevelsFromTheSixteenBitsShifted) {
  StartChips();
  struct Case {
    std::uint8_t vcc, vpp;
    const char* vcc_event;
    const char* vpp_event;
  };
  // One VCC step is 0.05 V and one VPP step 0.1 V, so 170 and 85 both give 8.50 V. The reversed
  // pair, 4.25 V and 17.00 V, would expose swapped bytes.
  const Case cases[] = {
      {170, 85, "supply VCC 8.50", "supply VPP 8.50"},
      {100, 50, "supply VCC 5.00", "supply VPP 5.00"},
      {66, 210, "supply VCC 3.30", "supply VPP 21.00"},
      {85, 170, "supply VCC 4.25", "supply VPP 17.00"},
      {0, 0, "supply VCC 0.00", "supply VPP 0.00"},
      {255, 255, "supply VCC 12.75", "supply VPP 25.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vcc_event);
    // Drops the events of earlier cases, so exactly one VCC and one VPP event may remain, in that
    // order.
    box.ClearTrace();
    Load(c.vcc, c.vpp, reg::kCE);
    EXPECT_EQ(box.VccDacCode(), c.vcc);
    EXPECT_EQ(box.VppDacCode(), c.vpp);
    EXPECT_DOUBLE_EQ(box.VccVolts(), c.vcc / 20.0);
    EXPECT_DOUBLE_EQ(box.VppVolts(), c.vpp / 10.0);
    EXPECT_EQ(SupplyEvents(), (std::vector<std::string>{c.vcc_event, c.vpp_event}));
    // CE was passed as `extra`, so it must still be up after all the clock and latch writes.
    EXPECT_TRUE(box.LineLevel("CE"));
  }
}

TEST_F(SimDacLoad, LevelsChangeOnlyAtTheLatch) {
  StartChips();
  Load(100, 50);
  // Sixteen new bits shifted in, no latch: the levels stay.
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(Transfer(reg::kStrobeDac, reg::kDacData).finished);
    ASSERT_TRUE(Transfer(reg::kStrobeDac, reg::kDacData | reg::kDacClock).finished);
    ASSERT_TRUE(Transfer(reg::kStrobeDac, 0).finished);
  }
  EXPECT_EQ(box.VccDacCode(), 100);
  EXPECT_EQ(box.VppDacCode(), 50);
  // The latch alone brings out the sixteen ones, which also proves that the shifts above did take
  // place.
  ASSERT_TRUE(Transfer(reg::kStrobeDac, reg::kDacLatch).finished);
  EXPECT_EQ(box.VccDacCode(), 0xFF);
  EXPECT_EQ(box.VppDacCode(), 0xFF);
}

TEST_F(SimDacLoad, ShiftsOnTheRisingClockEdgeOnly) {
  StartChips();
  // 16 rising edges with data 0; around each, the data line toggles while the clock is high
  // and while it falls, which must not shift anything.
  for (int i = 0; i < 16; ++i) {
    // The clock rises with data at 0; data then goes high, the clock falls with it still high, and
    // data drops last. Shifting on the falling edge would load ones and give 0xFF instead of 0.
    ASSERT_TRUE(Transfer(reg::kStrobeDac, reg::kDacClock).finished);
    ASSERT_TRUE(Transfer(reg::kStrobeDac, reg::kDacClock | reg::kDacData).finished);
    ASSERT_TRUE(Transfer(reg::kStrobeDac, reg::kDacData).finished);
    ASSERT_TRUE(Transfer(reg::kStrobeDac, 0).finished);
  }
  ASSERT_TRUE(Transfer(reg::kStrobeDac, reg::kDacLatch).finished);
  EXPECT_EQ(box.VccDacCode(), 0);
  EXPECT_EQ(box.VppDacCode(), 0);
}

TEST_F(SimDacLoad, NothingShiftsBeforeTheLowerChipDrives) {
  // There is no StartChips() here, so register 4 drives neither clock nor latch, although each
  // transfer of the load finishes.
  Load(170, 85);
  EXPECT_EQ(box.VccDacCode(), 0);
  EXPECT_TRUE(SupplyEvents().empty());
}

// ---- Read-back ----

TEST_F(SimReadBack, NibblesOfTheDataBusAfterRegisters4And8) {
  StartChips();
  struct Case {
    std::uint8_t data, after_4, after_8;
  };
  // Register 4 selects D0 to D3 and register 8 D4 to D7, each placed on status bits 6, 3, 4, 5 in
  // that order. For 0x5A the low nibble has D1 and D3 set, giving bits 3 and 5, 0x28; the high one
  // has D4 and D6, giving bits 6 and 4, 0x50.
  const Case cases[] = {
      {0xC3, 0x48, 0x30},  // D0, D1 on status 6, 3; D6, D7 on status 4, 5
      {0xFF, 0x78, 0x78}, {0x00, 0x00, 0x00}, {0x5A, 0x28, 0x50}, {0xA5, 0x50, 0x28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.data));
    ASSERT_TRUE(Transfer(reg::kData, c.data).finished);
    EXPECT_EQ(box.DataBus(), c.data);
    // The status comes from the read where bit 7 has fallen, so 0x78 is the highest value a nibble
    // can give.
    EXPECT_EQ(Transfer(reg::kStrobeDac, 0).final_status, c.after_4);
    EXPECT_EQ(Transfer(reg::kVppRelays, 0).final_status, c.after_8);
  }
}

TEST_F(SimReadBack, OtherTransfersLeaveTheNibbleLinesAlone) {
  StartChips();
  ASSERT_TRUE(Transfer(reg::kData, 0xF0).finished);
  ASSERT_EQ(Transfer(reg::kVppRelays, 0).final_status, 0x78);
  // The nibble shown stays as register 8 left it, even when register 10 is set to 0 on the way.
  // The 0 sent to the control register is a bit set/reset word, so the lower chip stays live for
  // the last check.
  for (const std::uint8_t r : {reg::kHighAddressVccRelays, reg::kMidAddress, reg::kLowAddress,
                               reg::kData, reg::kLower8255Control})
    EXPECT_EQ(Transfer(r, 0).final_status, 0x78) << int(r);
  // Only now does register 4 show the data bus (all zero after the write to register 10).
  EXPECT_EQ(Transfer(reg::kStrobeDac, 0).final_status, 0x00);
}

}  // namespace
