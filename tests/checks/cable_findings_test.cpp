// SPDX-License-Identifier: GPL-3.0-or-later
// The faults of the cable and the loose and bridged socket lines, as the simulator makes them:
// each is named by the line the evidence points to, and where the evidence cannot tell two
// causes apart (a data line of the cable that keeps the 8255s from taking their control word,
// a handshake line, a register line) the finding is the one the evidence shows, with the
// other causes among what else fits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "checks/bus_tests.h"
#include "checks/finding_text.h"
#include "checks/search_check.h"
#include "checks_fixture.h"

namespace {

using checks::FindingKind;

enum class Port { kData, kStatus, kControl };
enum class Way { kOpen, kLow, kHigh };

struct CableCase {
  const char* name;
  Port port;
  std::uint8_t mask;
  Way way;
  int search_result;
  // What the search names, and what a cable test names after a search that got through (the
  // same when left empty and the search got through).
  std::vector<Named> search;
  std::vector<Named> cable = {};
};

void PrintTo(const CableCase& c, std::ostream* os) {
  *os << c.name;
}

sim::CableLineFaults Lines(const CableCase& c) {
  sim::CableLineFaults lines;
  (c.way == Way::kOpen  ? lines.open
   : c.way == Way::kLow ? lines.stuck_low
                        : lines.stuck_high) = c.mask;
  return lines;
}

const Named kBus{FindingKind::kBusConstant, "", 0, 0};
Named Stuck0(const char* line, int pin, int db25) {
  return {FindingKind::kStuckAt0, line, pin, db25};
}
Named Stuck1(const char* line, int pin, int db25) {
  return {FindingKind::kStuckAt1, line, pin, db25};
}
Named ReadBack0(const char* line, int db25) {
  return {FindingKind::kReadBackStuckAt0, line, 0, db25};
}
Named ReadBack1(const char* line, int db25) {
  return {FindingKind::kReadBackStuckAt1, line, 0, db25};
}
const Named kSwitchedOff{FindingKind::kSwitchedOff, "", 0, 0};
const Named kPicSilent{FindingKind::kNotAnswering, "Pic", 0, 11};
const Named kLowerRefused{FindingKind::k8255Refused, "unterer 8255", 0, 0};

std::vector<CableCase> CableCases() {
  std::vector<CableCase> cases;
  // The data lines: one stuck at 0 is that data bit; one that reads 1 (open or stuck) and D7
  // at 0 spoil the 8255s' control word 0x80, and nothing on the socket is driven at all.
  static const char* const kData[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"};
  static const int kPins[] = {13, 14, 15, 17, 18, 19, 20, 21};
  static const char* const kNames[3][8] = {
      {"Data 0 open", "Data 1 open", "Data 2 open", "Data 3 open", "Data 4 open", "Data 5 open",
       "Data 6 open", "Data 7 open"},
      {"Data 0 low", "Data 1 low", "Data 2 low", "Data 3 low", "Data 4 low", "Data 5 low",
       "Data 6 low", "Data 7 low"},
      {"Data 0 high", "Data 1 high", "Data 2 high", "Data 3 high", "Data 4 high", "Data 5 high",
       "Data 6 high", "Data 7 high"}};
  for (int n = 0; n < 8; ++n) {
    const auto bit = static_cast<std::uint8_t>(1u << n);
    const Named high = n == 7 ? Stuck1(kData[n], kPins[n], 9) : kBus;
    cases.push_back({kNames[0][n], Port::kData, bit, Way::kOpen, kLinkOk, {high}});
    cases.push_back({kNames[1][n],
                     Port::kData,
                     bit,
                     Way::kLow,
                     kLinkOk,
                     {n == 7 ? kBus : Stuck0(kData[n], kPins[n], n + 2)}});
    cases.push_back({kNames[2][n], Port::kData, bit, Way::kHigh, kLinkOk, {high}});
  }
  // The read-back lines: one line, two data bits. An open input reads 1.
  struct Status {
    std::uint8_t bit;
    const char* line;
    int db25;
    const char* names[3];
  };
  const Status status[] = {
      {0x40, "nAck", 10, {"nAck open", "nAck low", "nAck high"}},
      {0x08, "nError", 15, {"nError open", "nError low", "nError high"}},
      {0x10, "Select", 13, {"Select open", "Select low", "Select high"}},
      {0x20, "PaperOut", 12, {"PaperOut open", "PaperOut low", "PaperOut high"}},
  };
  for (const Status& s : status) {
    cases.push_back(
        {s.names[0], Port::kStatus, s.bit, Way::kOpen, kLinkOk, {ReadBack1(s.line, s.db25)}});
    cases.push_back(
        {s.names[1], Port::kStatus, s.bit, Way::kLow, kLinkOk, {ReadBack0(s.line, s.db25)}});
    cases.push_back(
        {s.names[2], Port::kStatus, s.bit, Way::kHigh, kLinkOk, {ReadBack1(s.line, s.db25)}});
  }
  // The handshake answer: held at 1 the PIC looks busy for ever; at 0 (open: the port inverts
  // it) no request is ever seen taken, as with a box switched off.
  cases.push_back({"Busy open", Port::kStatus, 0x80, Way::kOpen, kLink8255Silent, {kSwitchedOff}});
  cases.push_back({"Busy low", Port::kStatus, 0x80, Way::kLow, kLink8255Silent, {kSwitchedOff}});
  cases.push_back({"Busy high", Port::kStatus, 0x80, Way::kHigh, kLinkTimeout, {kPicSilent}});
  // The request line: never released at the box, the PIC hangs on the first transfer as on a
  // refused control word; never requested, nothing is taken.
  cases.push_back(
      {"nStrobe open", Port::kControl, 0x01, Way::kOpen, kLink8255Silent, {kLowerRefused}});
  cases.push_back(
      {"nStrobe low", Port::kControl, 0x01, Way::kLow, kLink8255Silent, {kLowerRefused}});
  cases.push_back(
      {"nStrobe high", Port::kControl, 0x01, Way::kHigh, kLink8255Silent, {kSwitchedOff}});
  // The register lines: the control words go astray and the data lines are never driven...
  const struct {
    std::uint8_t bit;
    const char* names[3];
  } registers[] = {{0x02, {"nAutoFeed open", "nAutoFeed low", "nAutoFeed high"}},
                   {0x04, {"nInit open", "nInit low", "nInit high"}},
                   {0x08, {"nSelectIn open", "nSelectIn low", "nSelectIn high"}}};
  for (const auto& r : registers)
    for (const Way way : {Way::kOpen, Way::kLow, Way::kHigh})
      if (!(r.bit == 0x08 && way == Way::kHigh))
        cases.push_back(
            {r.names[static_cast<int>(way)], Port::kControl, r.bit, way, kLinkOk, {kBus}});
  // ... except with register bit 3 held at 1: then the data register is still 10, but the
  // read-back's register 4 becomes 12 and the low nibble comes back as nothing can explain.
  cases.push_back({"nSelectIn high",
                   Port::kControl,
                   0x08,
                   Way::kHigh,
                   kLinkOk,
                   {Stuck0("D1", 14, 3), Stuck0("D3", 17, 5)},
                   {{FindingKind::kUnexplained, "D0", 13, 2},
                    {FindingKind::kUnexplained, "D1", 14, 3},
                    {FindingKind::kUnexplained, "D2", 15, 4},
                    {FindingKind::kUnexplained, "D3", 17, 5}}});
  return cases;
}

class CableLines : public CheckTest, public ::testing::WithParamInterface<CableCase> {};

TEST_P(CableLines, AreNamedByTheLineTheEvidencePointsTo) {
  const CableCase& c = GetParam();
  const sim::CableLineFaults lines = Lines(c);
  ASSERT_TRUE(c.port == Port::kData     ? box.SetCableData(lines)
              : c.port == Port::kStatus ? box.SetCableStatus(lines)
                                        : box.SetCableControl(lines));
  const checks::TestRecord search = checks::SearchCheck(run);
  EXPECT_EQ(search.link_result, c.search_result);
  EXPECT_EQ(Names(search.findings), c.search);
  EXPECT_FALSE(search.passed);
  if (c.search_result != kLinkOk) return;
  // Eight runs of all 256 values say all a full test would.
  run.cancel_at_step = 2048;
  const checks::TestRecord cable = checks::CableTest(run);
  EXPECT_EQ(Names(cable.findings), c.cable.empty() ? c.search : c.cable);
}

INSTANTIATE_TEST_SUITE_P(EveryLineOfTheCable, CableLines, ::testing::ValuesIn(CableCases()),
                         [](const ::testing::TestParamInfo<CableCase>& info) {
                           std::string name = info.param.name;
                           std::erase(name, ' ');
                           return name;
                         });

TEST_F(CheckTest, BridgedSocketLinesAreNamedAsAPairWhereTheLowOneWins) {
  const struct {
    int a, b;
    Named finding;
  } cases[] = {
      {1, 2, {FindingKind::kBridged, "D1", 14, 3, "D2"}},
      {7, 0, {FindingKind::kBridged, "D0", 13, 2, "D7"}},
      // Four apart: they share a read-back line, but it is no stuck line.
      {2, 6, {FindingKind::kBridged, "D2", 15, 4, "D6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.finding.line + "-" + c.finding.other_line);
    box.ClearDataBridge();
    FreshLink();
    ASSERT_EQ(SearchProgrammer(), kLinkOk);
    ASSERT_TRUE(box.SetDataBridge(c.a, c.b));
    run = {};
    run.cancel_at_step = 2048;
    const checks::TestRecord record = checks::CableTest(run);
    EXPECT_EQ(Names(record.findings), std::vector{c.finding});
    ASSERT_EQ(record.findings.size(), 1u);
    EXPECT_TRUE(record.findings[0].low_wins);
    EXPECT_FALSE(record.findings[0].one_way);
  }
}

// A full cable test on a line that misreads at `rate_ppm`.
checks::TestRecord Loose(RecordingRun& run, sim::SimulatedProgrammer& box, std::uint8_t line,
                         std::uint32_t rate_ppm, std::uint64_t seed) {
  EXPECT_TRUE(box.SetDataIntermittent(sim::Intermittent{line, rate_ppm, seed}));
  return checks::CableTest(run);
}

TEST_F(CheckTest, AnIntermittentLineIsNamedWithItsRate) {
  // 100000 reads: one standard deviation of the measured rate is 0.03 points at 1 % and 0.13
  // at 20 %; the rate must come within a tenth of itself.
  const struct {
    std::uint8_t line;
    std::uint32_t rate_ppm;
    Named finding;
  } cases[] = {
      {3, 10000, {FindingKind::kIntermittent, "D3", 17, 5}},
      {3, 200000, {FindingKind::kIntermittent, "D3", 17, 5}},
      {6, 10000, {FindingKind::kIntermittent, "D6", 20, 8}},
      {0, 200000, {FindingKind::kIntermittent, "D0", 13, 2}},
  };
  Search();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.finding.line + " at " + std::to_string(c.rate_ppm) + " ppm");
    const checks::TestRecord record = Loose(run, box, c.line, c.rate_ppm, 7);
    EXPECT_EQ(Names(record.findings), std::vector{c.finding});
    ASSERT_EQ(record.findings.size(), 1u);
    const double rate = c.rate_ppm / 1e6;
    EXPECT_NEAR(record.findings[0].rate, rate, rate / 10);
    EXPECT_EQ(record.findings[0].errors, record.errors);
  }
}

TEST_F(CheckTest, BitToggleNamesAnIntermittentLineToo) {
  // Its patterns send every other line the same as the loose one: they are no explanation.
  Search();
  ASSERT_TRUE(box.SetDataIntermittent(sim::Intermittent{5, 10000, 7}));
  const checks::TestRecord record = checks::BitToggleTest(run);
  EXPECT_EQ(Names(record.findings),
            (std::vector<Named>{{FindingKind::kIntermittent, "D5", 19, 7}}));
  ASSERT_EQ(record.findings.size(), 1u);
  EXPECT_NEAR(record.findings[0].rate, 0.01, 0.001);
}

TEST_F(CheckTest, TheSameSeedGivesTheSameReport) {
  // Each on a box of its own, brought up by the same search: the same transfers meet the same
  // draws.
  const auto on_a_fresh_box = [this](std::uint64_t seed) {
    sim::SimulatedProgrammer fresh;
    win::ScopedPort on(fresh);
    FreshLink();
    EXPECT_EQ(SearchProgrammer(), kLinkOk);
    EXPECT_TRUE(fresh.SetDataIntermittent(sim::Intermittent{5, 10000, seed}));
    return checks::CableTest(run);
  };
  const checks::TestRecord first = on_a_fresh_box(42);
  const checks::TestRecord again = on_a_fresh_box(42);
  const checks::TestRecord other = on_a_fresh_box(43);
  EXPECT_EQ(again.errors, first.errors);
  EXPECT_EQ(again.findings, first.findings);
  ASSERT_EQ(run.reports.size(), 3u);
  EXPECT_EQ(run.reports[1], run.reports[0]);
  EXPECT_EQ(run.report_details[1], run.report_details[0]);
  EXPECT_NE(other.errors, first.errors);
}

TEST_F(CheckTest, TheNewFaultsPairedWithOthersAreNamedBoth) {
  Search();
  ASSERT_TRUE(box.SetDataIntermittent(sim::Intermittent{5, 50000, 3}));
  box.SetDataStuckLow(0x01);
  EXPECT_EQ(Names(checks::CableTest(run).findings),
            (std::vector<Named>{Stuck0("D0", 13, 2), {FindingKind::kIntermittent, "D5", 19, 7}}));

  ASSERT_TRUE(box.SetDataIntermittent(std::nullopt));
  box.SetDataStuckLow(0);
  ASSERT_TRUE(box.SetDataBridge(2, 3));
  ASSERT_TRUE(box.SetCableStatus({.stuck_low = 0x40}));
  EXPECT_EQ(
      Names(checks::CableTest(run).findings),
      (std::vector<Named>{ReadBack0("nAck", 10), {FindingKind::kBridged, "D2", 15, 4, "D3"}}));

  box.ClearDataBridge();
  ASSERT_TRUE(box.SetCableStatus({}));
  ASSERT_TRUE(box.SetCableData({.stuck_low = 0x10}));
  ASSERT_TRUE(box.SetDataSwap(0, 1));
  EXPECT_EQ(Names(checks::CableTest(run).findings),
            (std::vector<Named>{{FindingKind::kSwapped, "D0", 13, 2, "D1"}, Stuck0("D4", 18, 6)}));
}

TEST_F(CheckTest, AnIntermittentLineIsDescribedWithItsRateInBothLanguages) {
  Search();
  const checks::TestRecord record = Loose(run, box, 3, 200000, 7);
  ASSERT_EQ(record.findings.size(), 1u);
  const std::string german = checks::Describe(record.findings[0], checks::Language::kGerman);
  const std::string english = checks::Describe(record.findings[0], checks::Language::kEnglish);
  EXPECT_NE(german.find("D3 (Sockel-Pin 17) setzt zeitweise aus"), std::string::npos) << german;
  EXPECT_NE(german.find("Fehlerrate 19,"), std::string::npos) << german;
  EXPECT_NE(english.find("D3 (socket pin 17) fails intermittently"), std::string::npos) << english;
  EXPECT_NE(english.find("error rate 19."), std::string::npos) << english;
}

}  // namespace
