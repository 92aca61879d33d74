// SPDX-License-Identifier: GPL-3.0-or-later
// The tests as an engine, on a runner without a window: what each asks of its runner, the
// record it hands back, its report, and its end on a cancel or a programmer that stops.
#include <gtest/gtest.h>

#include "checks/bus_tests.h"
#include "checks/light_show.h"
#include "checks/strobes.h"
#include "checks_fixture.h"

namespace {

// Runs the data tests, the address walk, the strobes and the light show on a simulated box and
// compares the record each returns with what RecordingRun noted of its calls. Search() comes first
// in each test, to bring up the link and forget its message boxes; a fault is set only after it,
// because the search has to succeed. The fixture's run carries its steps, cancel flag and reports
// over from one call to the next, so a later case that counts them starts from run = {}.
const std::string kTimeoutText = kTimeoutMessage;

TEST_F(CheckTest, ACableTestOfAHealthyBoxPassesAndReportsAsThePanelDoes) {
  Search();
  const checks::TestRecord record = checks::CableTest(run);
  EXPECT_EQ(record.name, "Kabeltest");
  EXPECT_TRUE(record.passed);
  EXPECT_FALSE(record.cancelled);
  EXPECT_EQ(record.link_result, kLinkOk);
  EXPECT_EQ(record.sent, 100000u);
  EXPECT_EQ(record.errors, 0u);
  EXPECT_TRUE(record.findings.empty());
  EXPECT_GT(record.seconds, 0.0);
  EXPECT_EQ(run.prepared, std::vector<std::uint32_t>{100000});
  EXPECT_EQ(run.steps, 100000u);
  EXPECT_EQ(run.restarts, 1);
  EXPECT_EQ(run.reports, std::vector<std::string>{"Gesendete Bytes 100000\nLesefehler 0"});
  // No finding, no details.
  EXPECT_EQ(run.report_details, std::vector<std::string>{""});
  EXPECT_EQ(box.Output(reg::kData), 0);
}

TEST_F(CheckTest, TheDataTestsCountWhatTheyFoundAndEndOnACancel) {
  Search();
  box.SetDataStuckLow(0x01);
  checks::TestRecord record = checks::BitToggleTest(run);
  EXPECT_EQ(record.name, "BitToggle");
  EXPECT_FALSE(record.passed);
  EXPECT_EQ(record.sent, 100000u);
  // D0 is 1 in 0x55 and 0 in 0xAA, so holding it at 0 spoils one of the two patterns: half of the
  // 100000 bytes.
  EXPECT_EQ(record.errors, 50000u);
  EXPECT_EQ(run.reports.back(), "Gesendete Bytes 100000\nLesefehler 50000");
  EXPECT_FALSE(run.report_details.back().empty());

  // The runner cancels only when steps equals cancel_at_step. Without this reset steps would go on
  // from 100000 and never meet 6000, and the first report would still be in the list.
  run = {};
  run.cancel_at_step = 6000;
  record = checks::CableTest(run);
  EXPECT_TRUE(record.cancelled);
  EXPECT_EQ(record.sent, 6000u);
  // Odd values lose their D0: 23 whole runs of 256 hold 2944 of them and the remaining 112 bytes
  // hold 56, together 3000.
  EXPECT_EQ(record.errors, 3000u);
  EXPECT_EQ(run.reports, std::vector<std::string>{
                             "Vorgang abgebrochen !\n\nGesendete Bytes 6000\nLesefehler 3000"});
  ASSERT_EQ(record.findings.size(), 1u);
  EXPECT_EQ(record.findings[0].line, "D0");
}

TEST_F(CheckTest, ADataTestWithoutItsBytesKeptCountsTheSameAndFindsNothing) {
  Search();
  box.SetDataStuckHigh(0x80);
  const checks::TestRecord record = checks::CableTest(run, checks::KeepBytes::kNo);
  // Values below 128 are misread. 390 whole runs of 256 give 49920 errors; the last 160 bytes are
  // 0 to 159 and add 128 more, which makes 50048 and not an even half.
  EXPECT_EQ(record.errors, 50048u);
  EXPECT_FALSE(record.passed);
  EXPECT_TRUE(record.findings.empty());
  EXPECT_EQ(run.report_details, std::vector<std::string>{""});
}

TEST_F(CheckTest, AProgrammerThatStopsAnsweringEndsADataTestWithoutAReport) {
  Search();
  box.SetNoAnswer(0xFF);
  const checks::TestRecord record = checks::CableTest(run);
  EXPECT_EQ(record.link_result, kLinkTimeout);
  EXPECT_FALSE(record.passed);
  // The very first transfer fails, so no byte counts as sent, and the user learns of it from the
  // link's one message box instead of a report.
  EXPECT_EQ(record.sent, 0u);
  EXPECT_TRUE(run.reports.empty());
  EXPECT_EQ(run.restarts, 0);
  EXPECT_EQ(boxes.Texts(), std::vector<std::string>{kTimeoutText});
  ASSERT_EQ(record.findings.size(), 1u);
  EXPECT_EQ(record.findings[0].kind, checks::FindingKind::kNotAnswering);
}

TEST_F(CheckTest, TheWalkAndTheStrobesRunTheirPassesAndStop) {
  Search();
  checks::TestRecord record = checks::AddressWalk(run, 1);
  EXPECT_EQ(record.name, "Adressen");
  EXPECT_TRUE(record.passed);
  EXPECT_EQ(record.sent, 0x80000u);
  // A single pass leaves two equal totals here: the walk prepares the progress twice.
  EXPECT_EQ(run.prepared, (std::vector<std::uint32_t>{0x80000, 0x80000}));
  EXPECT_FALSE(record.cancelled);
  EXPECT_EQ(box.Output(reg::kLowAddress), 0);

  // FastStrobe takes the line as an extra argument, 1 for CE and 0 for OE, so captureless lambdas
  // bring it to the signature of the timed strobes. `pass` is the number of pulses in one pass.
  struct StrobeCase {
    checks::TestRecord (*strobe)(checks::RunContext&, std::uint32_t);
    const char* name;
    std::uint32_t pass;
  };
  const StrobeCase cases[] = {
      {[](checks::RunContext& r, std::uint32_t p) { return checks::FastStrobe(r, 1, p); },
       "CE Fast", 50000},
      {[](checks::RunContext& r, std::uint32_t p) { return checks::FastStrobe(r, 0, p); },
       "OE Fast", 50000},
      {&checks::TimedStrobe100us, "CE 100us", 15000},
      {&checks::TimedStrobe1ms, "CE 1ms", 1500},
      {&checks::TimedStrobe10ms, "CE 10ms", 150},
  };
  for (const StrobeCase& c : cases) {
    SCOPED_TRACE(c.name);
    run = {};
    record = c.strobe(run, 2);
    EXPECT_EQ(record.name, c.name);
    EXPECT_TRUE(record.passed);
    EXPECT_EQ(record.sent, 2 * c.pass);
    EXPECT_EQ(run.steps, 2 * c.pass);
    // Both bits must end at 0 whichever line was pulsed; the mask leaves the register's other bits
    // out of the check.
    EXPECT_EQ(box.Output(reg::kStrobeDac) & (reg::kCE | reg::kOE), 0);
  }

  // Until cancelled, as the panel runs them.
  run = {};
  run.cancel_at_step = 3000;
  // With no pass count given the strobe goes on until the cancel, here well inside the first 50000
  // pulses.
  record = checks::FastStrobe(run, 1);
  EXPECT_TRUE(record.cancelled);
  EXPECT_EQ(record.sent, 3000u);
}

TEST_F(CheckTest, TheLightShowLooksAfterTheWindowsAndNotesAProgrammerThatIsGone) {
  Search();
  Settings.TimeBaseKorr = 20000;  // short waits
  checks::TestRecord record = checks::LightShow(run);
  EXPECT_EQ(record.name, "Light-Show");
  EXPECT_TRUE(record.passed);
  EXPECT_EQ(record.sent, 31u);
  // A lower bound only, since the waits may look after the windows more than once per step.
  EXPECT_GE(run.looked_after, 31);
  EXPECT_TRUE(run.prepared.empty());
  EXPECT_EQ(box.VccDacCode(), 0);

  box.SetNoAnswer(0xFF);
  boxes.Clear();
  record = checks::LightShow(run);
  EXPECT_FALSE(record.passed);
  ASSERT_EQ(record.findings.size(), 1u);
  EXPECT_EQ(record.findings[0].kind, checks::FindingKind::kNotAnswering);
}

}  // namespace

namespace {

TEST_F(CheckTest, AProgrammerThatIsGoneEndsTheWalkAndTheStrobesWithAFinding) {
  struct GoneCase {
    const char* name;
    // A function pointer carries no default arguments, so each test is wrapped in a lambda that
    // calls it with its defaults.
    checks::TestRecord (*test)(checks::RunContext&);
    int result;
    int timeouts;
  };
  const GoneCase cases[] = {
      // The failed address, then address 0 at the end, as after a cancel.
      {"Adressen", [](checks::RunContext& r) { return checks::AddressWalk(r); }, kLinkTimeout, 2},
      {"CE Fast", [](checks::RunContext& r) { return checks::FastStrobe(r, 1); }, kLinkTimeout, 1},
      // The CE transfer and the first pulse.
      {"CE 1ms", [](checks::RunContext& r) { return checks::TimedStrobe1ms(r); }, kLinkEndedEarly,
       2},
  };
  Search();
  // Set once and never lifted: every case below meets the same silent box.
  box.SetNoAnswer(0xFF);
  for (const GoneCase& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.Clear();
    run = {};
    const checks::TestRecord record = c.test(run);
    EXPECT_EQ(record.name, c.name);
    EXPECT_EQ(record.link_result, c.result);
    EXPECT_FALSE(record.passed);
    EXPECT_EQ(record.sent, 0u);
    // Each failed transfer shows one box, so this counts how many transfers a test still tries
    // once the programmer is gone.
    EXPECT_EQ(boxes.BoxCount(), c.timeouts);
    ASSERT_EQ(record.findings.size(), 1u);
    EXPECT_EQ(record.findings[0].kind, checks::FindingKind::kNotAnswering);
  }
}

}  // namespace
