// SPDX-License-Identifier: GPL-3.0-or-later
// The findings of "Kabeltest" and "BitToggle" as the details of their report box: the report
// keeps its text, and the box's "Details" area names the line, its socket pin and its wire. A
// run that found nothing shows the box as it always was.
#include <gtest/gtest.h>

#include "modal_answerer.h"
#include "platform/framework/qt_message_boxes.h"
#include "run_fixture.h"

namespace {

class ReportDetails : public RunTest {};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(ReportDetails, AStuckD3IsNamedInTheDetailsOfTheCableTestsReport) {
  Open();
  box().SetMemoryTrace(false);
  box().SetDataStuckLow(0x08);
  Click(panel_id::kKabeltest);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Gesendete Bytes 100000\nLesefehler 50000"});
  const std::vector<std::string> details = boxes_.Details();
  ASSERT_EQ(details.size(), 1u);
  EXPECT_TRUE(Contains(details[0], "D3 (Sockel-Pin 17) bleibt auf 0")) << details[0];
  EXPECT_TRUE(Contains(details[0], "Data 3 (DB-25 Pin 5)")) << details[0];

  // BitToggle names it too, in its own count.
  boxes_.Clear();
  Click(panel_id::kBitToggle);
  EXPECT_EQ(Texts(), std::vector<std::string>{"Gesendete Bytes 100000\nLesefehler 50000"});
  ASSERT_EQ(boxes_.Details().size(), 1u);
  EXPECT_TRUE(Contains(boxes_.Details()[0], "D3 (Sockel-Pin 17)"));
}

TEST_F(ReportDetails, AHealthyBoxGivesTheReportWithoutDetails) {
  Open();
  box().SetMemoryTrace(false);
  for (const int button : {panel_id::kKabeltest, panel_id::kBitToggle}) {
    SCOPED_TRACE(button);
    boxes_.Clear();
    Click(button);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Gesendete Bytes 100000\nLesefehler 0"});
    EXPECT_EQ(boxes_.Details(), std::vector<std::string>{""});
  }
}

TEST_F(ReportDetails, ACancelledRunNamesWhatItFoundSoFar) {
  Open();
  box().SetMemoryTrace(false);
  box().SetDataStuckHigh(0x22);  // D1 and D5: the read-back line nError
  CancelAtPump(2);
  Click(panel_id::kKabeltest);
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_TRUE(Texts()[0].starts_with("Vorgang abgebrochen !\n\nGesendete Bytes 4000\n"));
  ASSERT_EQ(boxes_.Details().size(), 1u);
  EXPECT_TRUE(Contains(boxes_.Details()[0], "nError (DB-25 Pin 15)")) << boxes_.Details()[0];
  EXPECT_TRUE(Contains(boxes_.Details()[0], "D1 und D5")) << boxes_.Details()[0];
}

TEST_F(ReportDetails, TheFrameworksBoxShowsTheFindingsInItsDetailsArea) {
  Open();
  box().SetMemoryTrace(false);
  box().SetDataStuckLow(0x08);
  win::QtMessageBoxes qt_boxes;
  win::ScopedMessageBoxes installed(qt_boxes);
  ModalAnswerer answerer;
  answerer.ExpectMessageBox();
  answerer.ExpectMessageBox();
  Click(panel_id::kKabeltest);
  box().SetDataStuckLow(0);
  Click(panel_id::kKabeltest);
  answerer.Verify();
  ASSERT_EQ(answerer.seen().size(), 2u);
  EXPECT_EQ(answerer.seen()[0].text, "Gesendete Bytes 100000\nLesefehler 50000");
  EXPECT_TRUE(Contains(answerer.seen()[0].details, "D3 (Sockel-Pin 17)"));
  EXPECT_EQ(answerer.seen()[1].text, "Gesendete Bytes 100000\nLesefehler 0");
  EXPECT_EQ(answerer.seen()[1].details, "");
  // The box with details has one button more, the one that opens them.
  EXPECT_EQ(answerer.seen()[0].buttons, answerer.seen()[1].buttons + 1);
}

TEST_F(ReportDetails, EveryRunHandsItsRecordToThePanelsListenerAfterItsReport) {
  RecordingPanel& panel = Open();
  box().SetMemoryTrace(false);
  std::vector<checks::TestRecord> records;
  std::vector<std::size_t> boxes_before;
  panel.TestRecorded = [&](const checks::TestRecord& record) {
    records.push_back(record);
    boxes_before.push_back(Texts().size());
  };
  box().SetDataStuckLow(0x08);
  Click(panel_id::kKabeltest);
  box().SetDataStuckLow(0);
  CancelAtPump(1);
  Click(panel_id::kAdressen);
  CancelAtPump(1);
  Click(panel_id::kCeFast);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].name, "Kabeltest");
  EXPECT_EQ(records[0].errors, 50000u);
  ASSERT_EQ(records[0].findings.size(), 1u);
  EXPECT_EQ(records[0].findings[0].line, "D3");
  // Told once the report was shown.
  EXPECT_EQ(boxes_before[0], 1u);
  EXPECT_EQ(records[1].name, "Adressen");
  EXPECT_TRUE(records[1].cancelled);
  EXPECT_EQ(records[2].name, "CE Fast");
  EXPECT_TRUE(records[2].cancelled);
  EXPECT_EQ(records[2].sent, 1000u);
}

}  // namespace
