// SPDX-License-Identifier: GPL-3.0-or-later
// "Kabeltest", "BitToggle" and "Adressen", clicked on a real panel: their reports, their end
// states, a cancel, and a programmer that does not answer.
#include <gtest/gtest.h>

#include <set>

#include "run_fixture.h"

namespace {

class BusTests : public RunTest {
 protected:
  // Every control of the panel but "Abbrechen" enabled, and "Abbrechen" disabled: the idle
  // panel a run leaves behind.
  void ExpectIdleControls(RecordingPanel& panel) {
    for (const CPanelDlg::BoundButton& b : CPanelDlg::BoundButtons()) {
      SCOPED_TRACE(b.control_id);
      EXPECT_EQ((panel.*b.member).IsWindowEnabled(), b.control_id != panel_id::kAbbrechen);
    }
    EXPECT_EQ(panel.CancelRequested, 0);
  }
};

struct DataCase {
  const char* fault;
  std::uint8_t stuck_low;
  std::uint8_t stuck_high;
  int button;
  std::string report;
};

TEST_F(BusTests, TheDataTestsCountTheBytesThatCameBackWrong) {
  const DataCase cases[] = {
      {"good", 0x00, 0x00, panel_id::kKabeltest, "Gesendete Bytes 100000\nLesefehler 0"},
      {"good", 0x00, 0x00, panel_id::kBitToggle, "Gesendete Bytes 100000\nLesefehler 0"},
      // Every odd byte; 0xFF and 0x55 in every cycle.
      {"D0 low", 0x01, 0x00, panel_id::kKabeltest, "Gesendete Bytes 100000\nLesefehler 50000"},
      {"D0 low", 0x01, 0x00, panel_id::kBitToggle, "Gesendete Bytes 100000\nLesefehler 50000"},
      // 390 runs of 0-255 and then 0-159: 390 x 128 + 32; 0x00 and 0x55 in every cycle.
      {"D7 high", 0x00, 0x80, panel_id::kKabeltest, "Gesendete Bytes 100000\nLesefehler 50048"},
      {"D7 high", 0x00, 0x80, panel_id::kBitToggle, "Gesendete Bytes 100000\nLesefehler 50000"},
  };
  RecordingPanel& panel = Open();
  // A million line changes are not worth keeping.
  box().SetMemoryTrace(false);
  for (const DataCase& c : cases) {
    SCOPED_TRACE(std::string(c.fault) +
                 (c.button == panel_id::kKabeltest ? " Kabeltest" : " BitToggle"));
    box().SetDataStuckLow(c.stuck_low);
    box().SetDataStuckHigh(c.stuck_high);
    boxes_.Clear();
    const std::uint64_t before = box().CompletedTransfers();
    Click(c.button);
    EXPECT_EQ(Texts(), std::vector<std::string>{c.report});
    // Every byte was read back (two transfers each), and the bus left at 0.
    EXPECT_EQ(box().CompletedTransfers() - before, 300001u);
    EXPECT_EQ(box().Output(reg::kData), 0);
    EXPECT_EQ(panel.Progress.GetPos(), 0);
    ExpectIdleControls(panel);
  }
}

TEST_F(BusTests, ACancelEndsADataTestAtATickWithTheCancelledReport) {
  struct CancelCase {
    int button;
    int pump;
    std::string report;
  };
  const CancelCase cases[] = {
      {panel_id::kKabeltest, 3, "Vorgang abgebrochen !\n\nGesendete Bytes 6000\nLesefehler 0"},
      // A tick every 500 cycles of 4 bytes.
      {panel_id::kBitToggle, 1, "Vorgang abgebrochen !\n\nGesendete Bytes 2000\nLesefehler 0"},
  };
  RecordingPanel& panel = Open();
  for (const CancelCase& c : cases) {
    SCOPED_TRACE(c.button);
    boxes_.Clear();
    bool abbrechen_enabled_in_run = false;
    AtPump(
        c.pump, [&] { panel.AbbrechenButton.Click(); },
        [&] { abbrechen_enabled_in_run = panel.AbbrechenButton.IsWindowEnabled(); });
    Click(c.button);
    EXPECT_TRUE(abbrechen_enabled_in_run);
    EXPECT_EQ(pumps(), c.pump);
    EXPECT_EQ(Texts(), std::vector<std::string>{c.report});
    ExpectIdleControls(panel);
  }
}

TEST_F(BusTests, AProgrammerThatDoesNotAnswerEndsADataTestAfterOneMessage) {
  RecordingPanel& panel = Open();
  Settings.TimeOut = 1000;
  for (const int button : {panel_id::kKabeltest, panel_id::kBitToggle}) {
    SCOPED_TRACE(button);
    RecordingPortInPlace gone;
    PicScript script;
    script.gone_from = 1;
    gone.port.AnswerAsPic(script);
    boxes_.Clear();
    Click(button);
    // The first byte's transfer, and nothing after it: no read-back, no closing 0, no report.
    EXPECT_EQ(Texts(), std::vector<std::string>{kTimeoutMessage});
    EXPECT_EQ(RegWrites(gone.port.ops()), (std::vector<RegWrite>{{10, 0x00}}));
    ExpectIdleControls(panel);
  }
}

TEST_F(BusTests, TheDataLinesEndAtZeroWhileTheirShadowAndBoxesKeepTheMarks) {
  RecordingPanel& panel = Open();
  // D0-D7 ticked and on the lines, as the socket pin boxes leave them.
  for (win::CButton* box : {&panel.D0Box, &panel.D3Box, &panel.D7Box})
    qobject_cast<QAbstractButton*>(box->widget())->setChecked(true);
  ShadowRegs[reg::kData] = 0x89;
  WriteReg(reg::kData, 0x89);
  for (const int button : {panel_id::kKabeltest, panel_id::kBitToggle}) {
    SCOPED_TRACE(button);
    CancelAtPump(1);
    Click(button);
    EXPECT_EQ(box().Output(reg::kData), 0);
    EXPECT_EQ(ShadowRegs[reg::kData], 0x89);
    EXPECT_EQ(panel.D0Box.GetCheck(), win::BST_CHECKED);
    EXPECT_EQ(panel.D7Box.GetCheck(), win::BST_CHECKED);
  }
}

// The walk over two passes: the transfers of the first addresses, of a pass's end and of the
// cancel, the bar at every pump, and the lines at address 0 afterwards.
TEST_F(BusTests, TheAddressWalkRestartsAtEveryPassAndEndsAtAddressZero) {
  RecordingPanel& panel = Open();
  RecordingPortInPlace recorded;
  std::vector<int> bar_at_pumps;
  std::vector<RegWrite> first_writes;
  AtPump(
      52,
      [&] {
        recorded.port.ClearOps();
        panel.AbbrechenButton.Click();
      },
      [&] {
        bar_at_pumps.push_back(panel.Progress.GetPos());
        if (first_writes.empty()) first_writes = RegWrites(recorded.port.ops());
        recorded.port.ClearOps();
      });
  Click(panel_id::kAdressen);

  // All three address registers first, then A0-A7 alone until A8 changes.
  ASSERT_GE(first_writes.size(), 258u);
  EXPECT_EQ(std::vector<RegWrite>(first_writes.begin(), first_writes.begin() + 5),
            (std::vector<RegWrite>{{6, 0}, {2, 0}, {0, 0}, {6, 1}, {6, 2}}));
  EXPECT_EQ(first_writes[258], (RegWrite{6, 0}));
  EXPECT_EQ(first_writes[259], (RegWrite{2, 1}));
  // 50 ticks in the first pass, the bar back at 0 for the second.
  std::vector<int> expected_bar;
  for (int p = 0; p < 50; ++p) expected_bar.push_back(p);
  expected_bar.insert(expected_bar.end(), {0, 1});
  EXPECT_EQ(bar_at_pumps, expected_bar);
  // After the cancel, 2 x 10485 addresses into the second pass (0x51EA): address 0, whose
  // A16-A19 are there already.
  EXPECT_EQ(RegWrites(recorded.port.ops()), (std::vector<RegWrite>{{6, 0}, {2, 0}}));
  EXPECT_EQ(panel.Progress.GetPos(), 0);
  EXPECT_EQ(AddressCacheMid, 0);
  EXPECT_EQ(AddressCacheHigh, 0);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(BusTests, AWalkWhoseProgrammerStopsAnsweringEndsAfterOneMessageAtAddressZero) {
  RecordingPanel& panel = Open();
  Settings.TimeOut = 1000;
  RecordingPortInPlace recorded;
  PicScript script;
  script.final_status = PicScript::DataBus([](std::uint8_t d) { return d; });
  // The programmer goes away at the 1000th transfer and is back for the return to 0.
  script.ignore_request = {1000};
  recorded.port.AnswerAsPic(script);
  Click(panel_id::kAdressen);
  EXPECT_EQ(Texts(), std::vector<std::string>{kTimeoutMessage});
  const std::vector<RegWrite> writes = RegWrites(recorded.port.ops());
  // Addresses 0-993 (three transfers for 0, one more for A8 at 256, 512 and 768), the failed
  // 994, then address 0: A0-A7 and A8-A15.
  ASSERT_EQ(writes.size(), 1002u);
  EXPECT_EQ(writes[999], (RegWrite{6, 994 & 0xFF}));
  EXPECT_EQ(std::vector<RegWrite>(writes.begin() + 1000, writes.end()),
            (std::vector<RegWrite>{{6, 0}, {2, 0}}));
  EXPECT_EQ(panel.Progress.GetPos(), 0);
  EXPECT_EQ(panel.CancelRequested, 0);
  EXPECT_TRUE(panel.KabeltestButton.IsWindowEnabled());
}

// Gone for good: the walk's one message, and one more for the return to address 0, which
// cannot reach the lines either.
TEST_F(BusTests, AWalkWithTheProgrammerGoneShowsTwoMessages) {
  Open();
  Settings.TimeOut = 1000;
  RecordingPortInPlace recorded;
  PicScript script;
  script.gone_from = 1;
  recorded.port.AnswerAsPic(script);
  Click(panel_id::kAdressen);
  EXPECT_EQ(Texts(), std::vector<std::string>(2, kTimeoutMessage));
  EXPECT_EQ(RegWrites(recorded.port.ops()), (std::vector<RegWrite>{{6, 0}, {6, 0}}));
}

}  // namespace
