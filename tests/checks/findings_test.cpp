// SPDX-License-Identifier: GPL-3.0-or-later
// What the data tests and the search find on a box with faults: every fault is named as the
// line it is on, with its socket pin and its DB-25 pin, and a healthy box gives no finding.
#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "checks/bus_tests.h"
#include "checks/finding_text.h"
#include "checks/search_check.h"
#include "checks_fixture.h"

namespace {

using checks::FindingKind;

// Puts faults on a simulated box and checks which lines the cable test, the toggle test and the
// search name for them. The table cases each get a fresh box, which a ScopedPort puts in place of
// the fixture's own, and a fresh link state, so no fault leaks into the next row. For the data
// tests the search runs on the healthy box and the faults follow; for the search itself the fault
// has to be there first. The remaining tests work on the fixture's box and look at the evidence
// and the text.
struct BoxFaults {
  std::uint8_t stuck_low = 0;
  std::uint8_t stuck_high = 0;
  // The order of the pair does not matter: {7, 0} is reported as D0 swapped with D7.
  std::optional<std::pair<int, int>> swap = std::nullopt;
  // The byte the chip holds; being optional keeps a chip that holds 0 apart from an empty socket.
  std::optional<std::uint8_t> chip = std::nullopt;
  std::uint64_t slow_pic_ns = 0;
};

// Expects a fresh box: a swap is only ever set here, not taken back. A refused swap returns from
// this function alone, so the caller goes on without the chip and the slow PIC.
void Apply(sim::SimulatedProgrammer& box, const BoxFaults& f) {
  box.SetDataStuckLow(f.stuck_low);
  box.SetDataStuckHigh(f.stuck_high);
  if (f.swap) {
    ASSERT_TRUE(box.SetDataSwap(f.swap->first, f.swap->second));
  }
  box.SetChipInSocket(f.chip);
  box.SetSlowPicNs(f.slow_pic_ns);
}

// The findings are compared as a list, so their order counts; an empty list also means that the
// test must pass.
struct FaultCase {
  const char* fault;
  BoxFaults faults;
  std::vector<Named> findings;
};

class Findings : public CheckTest {
 protected:
  // Declaring the port after the box makes it let go of the box before the box is destroyed. The
  // search must precede Apply, since a fault could keep it from succeeding or change what it
  // finds.
  void ExpectFindings(const FaultCase& c) {
    SCOPED_TRACE(c.fault);
    sim::SimulatedProgrammer fresh;
    win::ScopedPort on(fresh);
    FreshLink();
    ASSERT_EQ(SearchProgrammer(), kLinkOk);
    Apply(fresh, c.faults);
    // Eight runs of all 256 values say all a full test would.
    run = {};
    // 2048 is 8 times 256. The reset above is needed for every row, as the cancel flag set by the
    // previous one would otherwise still stand.
    run.cancel_at_step = 2048;
    const checks::TestRecord record = checks::CableTest(run);
    EXPECT_EQ(Names(record.findings), c.findings);
    // A healthy row passes although it was cancelled at step 2048: being cut short is no failure
    // in itself.
    EXPECT_EQ(record.passed, c.findings.empty());
  }
};

TEST_F(Findings, EachFaultOfTheBoxIsNamedByItsLineAndPins) {
  // Masks have bit n for line Dn, whose DB-25 pin is n + 2. The chip's 0x5A is 0101 1010, with 0
  // at bits 0, 2, 5 and 7, hence four lines that look stuck at 0.
  const FaultCase cases[] = {
      {"healthy", {}, {}},
      {"a slow PIC is no fault", {.slow_pic_ns = 200000}, {}},
      {"D3 stuck low", {.stuck_low = 0x08}, {{FindingKind::kStuckAt0, "D3", 17, 5}}},
      {"D0 stuck low", {.stuck_low = 0x01}, {{FindingKind::kStuckAt0, "D0", 13, 2}}},
      {"D7 stuck high", {.stuck_high = 0x80}, {{FindingKind::kStuckAt1, "D7", 21, 9}}},
      {"D4 stuck high", {.stuck_high = 0x10}, {{FindingKind::kStuckAt1, "D4", 18, 6}}},
      {"D1 and D2 swapped",
       {.swap = std::pair{1, 2}},
       {{FindingKind::kSwapped, "D1", 14, 3, "D2"}}},
      {"D0 and D7 swapped",
       {.swap = std::pair{7, 0}},
       {{FindingKind::kSwapped, "D0", 13, 2, "D7"}}},
      // The chip drives 0 where its byte has 0 while CE and OE are low.
      {"a chip in the socket",
       {.chip = 0x5A},
       {{FindingKind::kStuckAt0, "D0", 13, 2},
        {FindingKind::kStuckAt0, "D2", 15, 4},
        {FindingKind::kStuckAt0, "D5", 19, 7},
        {FindingKind::kStuckAt0, "D7", 21, 9}}},
      // Two bits four apart at one level: the status line that brings both back.
      {"D1 and D5 high: nError",
       {.stuck_high = 0x22},
       {{FindingKind::kReadBackStuckAt1, "nError", 0, 15}}},
      {"D2 and D6 low: Select",
       {.stuck_low = 0x44},
       {{FindingKind::kReadBackStuckAt0, "Select", 0, 13}}},
      {"every line low", {.stuck_low = 0xFF}, {{FindingKind::kBusConstant, "", 0, 0}}},
  };
  for (const FaultCase& c : cases) ExpectFindings(c);
}

TEST_F(Findings, TwoFaultsAtOnceAreNamedBoth) {
  // In the last row 0x11 holds D0 and D4 low, the pair that nAck brings back, while 0x08 is D3
  // alone. In these rows the findings come in the order of their lowest data line.
  const FaultCase cases[] = {
      {"D0 low, D5 high",
       {.stuck_low = 0x01, .stuck_high = 0x20},
       {{FindingKind::kStuckAt0, "D0", 13, 2}, {FindingKind::kStuckAt1, "D5", 19, 7}}},
      // Four apart but at two levels: no one status line does that.
      {"D2 high, D6 low",
       {.stuck_low = 0x40, .stuck_high = 0x04},
       {{FindingKind::kStuckAt1, "D2", 15, 4}, {FindingKind::kStuckAt0, "D6", 20, 8}}},
      {"D0 low, D3 and D4 swapped",
       {.stuck_low = 0x01, .swap = std::pair{3, 4}},
       {{FindingKind::kStuckAt0, "D0", 13, 2}, {FindingKind::kSwapped, "D3", 17, 5, "D4"}}},
      {"D1 high, D6 and D7 swapped",
       {.stuck_high = 0x02, .swap = std::pair{6, 7}},
       {{FindingKind::kStuckAt1, "D1", 14, 3}, {FindingKind::kSwapped, "D6", 20, 8, "D7"}}},
      {"nAck low and D3 high",
       {.stuck_low = 0x11, .stuck_high = 0x08},
       {{FindingKind::kReadBackStuckAt0, "nAck", 0, 10}, {FindingKind::kStuckAt1, "D3", 17, 5}}},
  };
  for (const FaultCase& c : cases) ExpectFindings(c);
}

TEST_F(Findings, BitToggleNamesTheLinesItsPatternsCanTellApart) {
  struct ToggleCase {
    const char* fault;
    BoxFaults faults;
    std::vector<Named> findings;
  };
  const ToggleCase cases[] = {
      {"healthy", {}, {}},
      {"D3 stuck low", {.stuck_low = 0x08}, {{FindingKind::kStuckAt0, "D3", 17, 5}}},
      {"D6 stuck high", {.stuck_high = 0x40}, {{FindingKind::kStuckAt1, "D6", 20, 8}}},
      // Neighbours differ in 0x55 and 0xAA: a swap of them shows.
      {"D4 and D5 swapped",
       {.swap = std::pair{4, 5}},
       {{FindingKind::kSwapped, "D4", 18, 6, "D5"}}},
      // Lines two apart always carry the same bit in these patterns: nothing to see.
      {"D0 and D2 swapped", {.swap = std::pair{0, 2}}, {}},
  };
  for (const ToggleCase& c : cases) {
    SCOPED_TRACE(c.fault);
    sim::SimulatedProgrammer fresh;
    win::ScopedPort on(fresh);
    FreshLink();
    ASSERT_EQ(SearchProgrammer(), kLinkOk);
    Apply(fresh, c.faults);
    run = {};
    // The test has just two patterns to send, so it needs far fewer steps than one that goes
    // through all 256 values.
    run.cancel_at_step = 500;
    EXPECT_EQ(Names(checks::BitToggleTest(run).findings), c.findings);
  }
}

TEST_F(Findings, TheFindingsSayWhatElseFitsTheEvidence) {
  Search();
  box.SetDataStuckLow(0x08);
  // A full test: cancel_at_step is 0, and steps is counted up before it is compared, so the two
  // never meet and run can serve all three tests here without a reset.
  std::vector<checks::Finding> found = checks::CableTest(run).findings;
  ASSERT_EQ(found.size(), 1u);
  // Low CE and OE let a chip in the socket drive the line; the cable's data line carries it.
  EXPECT_EQ(found[0].also,
            (std::vector{checks::AlsoFits::kCableDataLine, checks::AlsoFits::kChipInSocket}));
  // Bit 3 is 1 in half of every 16 values, and the 160 bytes after the last whole run of 256 are
  // ten such groups: 49920 + 80.
  EXPECT_EQ(found[0].errors, 50000u);
  EXPECT_EQ(found[0].samples, 100000u);

  // With CE high no chip drives the bus.
  ShadowRegs[reg::kStrobeDac] |= reg::kCE;
  // Only the shadow copy of the register was changed, with no transfer to the box; that is enough
  // for the test to drop the chip from the causes.
  found = checks::CableTest(run).findings;
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].also, std::vector{checks::AlsoFits::kCableDataLine});

  // The fixture's box keeps its faults between tests, so D3 has to be released before the next one
  // is set.
  box.SetDataStuckLow(0);
  box.SetDataStuckHigh(0x11);
  found = checks::CableTest(run).findings;
  ASSERT_EQ(found.size(), 1u);
  // 0x11 spoils two lines but gives one finding, for the read-back line they share. The socket
  // lines stay listed in it, and two separate faults on them remain the other explanation.
  EXPECT_EQ(found[0].spoiled_lines, (std::vector<std::string>{"D0", "D4"}));
  EXPECT_EQ(found[0].also, std::vector{checks::AlsoFits::kTwoSocketLines});
}

TEST_F(Findings, TheSearchNamesWhatStoppedIt) {
  struct SearchCase {
    const char* fault;
    void (*set)(sim::SimulatedProgrammer&);
    int result;
    std::vector<Named> findings;
  };
  // The link result alone does not tell the causes apart: an unplugged cable and a PIC that is
  // never idle both time out, and a box switched off ends like a dead 8255. The last two rows get
  // through with kLinkOk and must still fail because of their finding.
  const SearchCase cases[] = {
      {"healthy", [](sim::SimulatedProgrammer&) {}, kLinkOk, {}},
      {"cable unplugged",
       [](sim::SimulatedProgrammer& b) { b.SetNoAnswer(0xFF); },
       kLinkTimeout,
       {{FindingKind::kCableUnplugged, "", 0, 0}}},
      {"box switched off",
       [](sim::SimulatedProgrammer& b) { b.SetNoAnswer(0x00); },
       kLink8255Silent,
       {{FindingKind::kSwitchedOff, "", 0, 0}}},
      {"PIC never idle",
       [](sim::SimulatedProgrammer& b) { b.SetPicNeverIdle(true); },
       kLinkTimeout,
       {{FindingKind::kNotAnswering, "Pic", 0, 11}}},
      {"lower 8255 dead",
       [](sim::SimulatedProgrammer& b) { b.Set8255Dead(sim::Chip8255::kLower, true); },
       kLink8255Silent,
       {{FindingKind::k8255Refused, "unterer 8255", 0, 0}}},
      {"upper 8255 dead",
       [](sim::SimulatedProgrammer& b) { b.Set8255Dead(sim::Chip8255::kUpper, true); },
       kLink8255Silent,
       {{FindingKind::k8255Refused, "oberer 8255", 0, 0}}},
      // Only 0xA5 sends D0 high.
      {"D0 stuck low",
       [](sim::SimulatedProgrammer& b) { b.SetDataStuckLow(0x01); },
       kLinkOk,
       {{FindingKind::kStuckAt0, "D0", 13, 2}}},
      {"D5 stuck high",
       [](sim::SimulatedProgrammer& b) { b.SetDataStuckHigh(0x20); },
       kLinkOk,
       {{FindingKind::kStuckAt1, "D5", 19, 7}}},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.fault);
    sim::SimulatedProgrammer fresh;
    win::ScopedPort on(fresh);
    // Set before the link is reset and searched, unlike in the data tests, because SearchCheck
    // makes the search itself and must meet the fault.
    c.set(fresh);
    FreshLink();
    boxes.Clear();
    const checks::TestRecord record = checks::SearchCheck(run);
    EXPECT_EQ(record.link_result, c.result);
    EXPECT_EQ(Names(record.findings), c.findings);
    EXPECT_EQ(record.passed, c.findings.empty());
  }
}

TEST_F(Findings, TheDetailsOfAStuckD3NameItsSocketPinAndItsWire) {
  Search();
  box.SetDataStuckLow(0x08);
  checks::CableTest(run);
  // The index below needs exactly one report, so this has to stop the test when there is none.
  ASSERT_EQ(run.report_details.size(), 1u);
  const std::string& details = run.report_details[0];
  EXPECT_NE(details.find("D3 (Sockel-Pin 17) bleibt auf 0"), std::string::npos) << details;
  EXPECT_NE(details.find("Data 3 (DB-25 Pin 5)"), std::string::npos) << details;
  EXPECT_NE(details.find("50000 von 100000 Bytes"), std::string::npos) << details;
  // No findings give an empty text, not a sentence that all is well.
  EXPECT_EQ(checks::FindingsText({}, checks::Language::kGerman), "");
}

}  // namespace
