// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start-up: the single-start check, the panel's initialisation in its order, the
// programmer search with its attempts and the preferences dialog between them, the busy-window
// check before each attempt, the warning, and the idle panel it ends in.
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "busy_holder.h"
#include "link/link.h"
#include "platform/win/priority.h"
#include "platform/win/start_claim.h"
#include "startup_fixture.h"

namespace {

using win::IDOK;

constexpr char kPicSilent[] = "Der Pic reagiert nicht !!";
constexpr std::uint8_t kNoProgrammerStatus = 0xFF;

// Checks what the idle panel shows after any start-up.
void ExpectIdle(CPanelDlg& panel) {
  EXPECT_EQ(panel.GetWindowTextA(), "Quandelscope V2.34");
  EXPECT_FALSE(panel.AbbrechenButton.IsWindowEnabled());
  EXPECT_TRUE(panel.KabeltestButton.IsWindowEnabled());
  EXPECT_EQ(panel.VccRouteCount, 0);
  EXPECT_EQ(panel.VppRouteCount, 0);
  EXPECT_EQ(panel.CancelRequested, 0);
  EXPECT_TRUE(panel.IsWindowVisible());
  EXPECT_FALSE(BusyWindowExists());
  // The template names no default button, so Enter is the OK command and none looks default.
  for (const QPushButton* button : panel.widget()->findChildren<QPushButton*>())
    EXPECT_FALSE(button->isDefault()) << button->text().toStdString();
}

class Startup : public StartupTest {};

TEST_F(Startup, FindsTheProgrammerWarnsAndShowsTheIdlePanel) {
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([&](CPanelDlg& panel) {
    ExpectIdle(panel);
    // One search, which found the programmer; nothing written to the file.
    EXPECT_EQ(RegistersOf(env_.Transfers()), SearchRegisters());
    EXPECT_EQ(ValuesOf(env_.Transfers(), 10), (std::vector<int>{0x00, 0x5A, 0xA5, 0x00}));
    EXPECT_FALSE(env_.SettingsFileExists());
    EXPECT_EQ(Messages(), std::vector<std::string>{kStartupWarning});
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(answerer_.seen().size(), 2u);
}

TEST_F(Startup, TheWarningComesBeforeThePanelIsShown) {
  answerer_.ExpectMessageBox();
  ExpectIdlePanel();
  EXPECT_EQ(RunProgram(), 0);
  ASSERT_EQ(answerer_.seen().size(), 2u);
  EXPECT_TRUE(answerer_.seen()[0].message_box);
  EXPECT_EQ(answerer_.seen()[0].text, kStartupWarning);
  EXPECT_EQ(answerer_.seen()[0].icon, QMessageBox::Information);
  EXPECT_FALSE(answerer_.seen()[1].message_box);
}

TEST_F(Startup, IconsCaptionAndTheRememberedPlace) {
  env_.WriteSettingsFile("[Quandelscope INI-Section]\r\nX-Koord=120\r\nY-Koord=80\r\n");
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([&](CPanelDlg& panel) {
    ASSERT_NE(panel.PanelIcon, nullptr);
    EXPECT_FALSE(panel.widget()->windowIcon().isNull());
    // Big and small icon are both the panel's: setting either again gives it back.
    EXPECT_EQ(panel.SetIcon(panel.PanelIcon, true), panel.PanelIcon);
    EXPECT_EQ(panel.SetIcon(panel.PanelIcon, false), panel.PanelIcon);

    // The outer corner where the file says, with the size the window was made with.
    win::RECT outer;
    panel.GetWindowRect(&outer);
    EXPECT_EQ(outer.left, 120);
    EXPECT_EQ(outer.top, 80);
    EXPECT_EQ(panel.RememberedWidth, outer.Width());
    EXPECT_EQ(panel.RememberedHeight, outer.Height());
    // While the panel runs the remembered position is the client area's corner.
    const QPoint client = panel.widget()->geometry().topLeft();
    EXPECT_EQ(Settings.XKoord, client.x());
    EXPECT_EQ(Settings.YKoord, client.y());
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(Startup, SettingsComeBeforeTheHostAndThePriorityBeforeTheSearch) {
  // DebugNT from the file makes the host set-up describe the system: the settings were read
  // before it ran. The priority is raised for the NT family the fake host reports.
  env_.WriteSettingsFile("[Hardware]\r\nDebugNT=1\r\n");
  env_.host().PlayVersion(win::VER_PLATFORM_WIN32_NT, 5, 1, "Service Pack 2");
  answerer_.ExpectMessageBox().ExpectMessageBox();
  ExpectIdlePanel([&](CPanelDlg&) {
    EXPECT_EQ(OsClass, 7);
    EXPECT_EQ(env_.host().priority_class(), win::HIGH_PRIORITY_CLASS);
    EXPECT_EQ(env_.host().thread_priority(), win::THREAD_PRIORITY_HIGHEST);
    const std::vector<std::string>& calls = env_.host().calls();
    const auto version = std::find(calls.begin(), calls.end(), "GetVersionExA");
    const auto priority = std::find(calls.begin(), calls.end(), "SetPriorityClass 0x80");
    const auto thread = std::find(calls.begin(), calls.end(), "SetThreadPriority 2");
    EXPECT_LT(version, priority);
    EXPECT_LT(priority, thread);
    EXPECT_NE(thread, calls.end());
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Microsoft® Windows XP(TM) Service Pack 2",
                                                  kStartupWarning}));
}

TEST_F(Startup, FoundAtTheSecondAttemptAfterOnePreferencesDialog) {
  env_.box().SetNoAnswer(kNoProgrammerStatus);
  answerer_.ExpectMessageBox();  // the search's own message
  ExpectPrefs([&](win::CDialog& prefs) {
    EXPECT_FALSE(env_.SettingsFileExists());
    // The user puts the cable back in.
    env_.box().SetNoAnswer(std::nullopt);
    ClickControl(prefs, IDOK);
  });
  answerer_.ExpectMessageBox();  // the warning
  ExpectIdlePanel([&](CPanelDlg& panel) {
    ExpectIdle(panel);
    EXPECT_EQ(RegistersOf(env_.Transfers()), SearchRegisters());
    // The settings are written only when the search gives up.
    EXPECT_FALSE(env_.SettingsFileExists());
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{kPicSilent, kStartupWarning}));
}

TEST_F(Startup, NotFoundAfterEveryAttemptSavesTheSettingsAndStillShowsTheIdlePanel) {
  env_.WriteSettingsFile("[Hardware]\r\nSearchHardware=3\r\n");
  env_.box().SetNoAnswer(kNoProgrammerStatus);
  const auto not_written_yet = [&](win::CDialog& prefs) {
    EXPECT_EQ(SavedInt(kHardwareSection, "TimeOut"), -1) << "saved before the last attempt";
    ClickControl(prefs, IDOK);
  };
  answerer_.ExpectMessageBox();
  ExpectPrefs(not_written_yet);
  answerer_.ExpectMessageBox();
  ExpectPrefs(not_written_yet);
  answerer_.ExpectMessageBox();
  answerer_.ExpectMessageBox();  // "Kann Hardware nicht finden !"
  answerer_.ExpectMessageBox();  // the warning
  ExpectIdlePanel([&](CPanelDlg& panel) {
    ExpectIdle(panel);
    // Saved at start-up, after the last attempt.
    EXPECT_EQ(SavedInt(kHardwareSection, "SearchHardware"), 3);
    EXPECT_EQ(SavedInt(kHardwareSection, "TimeOut"), 1000000);
    // The position as the running panel remembers it: the client area's corner.
    EXPECT_EQ(SavedInt(kWindowSection, "X-Koord"), panel.widget()->geometry().x());
    EXPECT_EQ(SavedInt(kWindowSection, "Y-Koord"), panel.widget()->geometry().y());
    // The programmer saw nothing of the three attempts.
    EXPECT_TRUE(env_.Transfers().empty());
  });
  // The switch-off at close meets no programmer either.
  answerer_.ExpectMessageBox();
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Messages(),
            (std::vector<std::string>{kPicSilent, kPicSilent, kPicSilent, kHardwareNotFoundMessage,
                                      kStartupWarning, kTimeoutMessage}));
}

TEST_F(Startup, WithTheDefaultOfTwoAttemptsThereIsOnePreferencesDialog) {
  env_.box().SetNoAnswer(kNoProgrammerStatus);
  answerer_.ExpectMessageBox();
  ExpectPrefs();
  answerer_.ExpectMessageBox().ExpectMessageBox().ExpectMessageBox();
  ExpectIdlePanel([&](CPanelDlg&) { EXPECT_EQ(SavedInt(kHardwareSection, "SearchHardware"), 2); });
  answerer_.ExpectMessageBox();
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{kPicSilent, kPicSilent, kHardwareNotFoundMessage,
                                                  kStartupWarning, kTimeoutMessage}));
}

TEST_F(Startup, ThePortOfTheSettingsFileIsTheLinksFromTheSearchOn) {
  env_.box().SetPortBase(0x278);
  env_.WriteSettingsFile("[Hardware]\r\nPortAdress=278\r\n");
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([&](CPanelDlg&) {
    EXPECT_EQ(RegistersOf(env_.Transfers()), SearchRegisters());
    EXPECT_EQ(LinkPorts.data, 0x278);
    EXPECT_EQ(LinkPorts.status, 0x279);
    EXPECT_EQ(LinkPorts.control, 0x27A);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{kStartupWarning});
}

TEST_F(Startup, APortCorrectedInThePreferencesIsSearchedAtTheNextAttempt) {
  // The programmer is on the second printer port; the file names the first.
  env_.box().SetPortBase(0x278);
  answerer_.ExpectMessageBox();
  ExpectPrefs([](win::CDialog& prefs) {
    SetControlText(prefs, prefs_id::kPortAdresse, "0x278");
    ClickControl(prefs, IDOK);
  });
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([&](CPanelDlg&) {
    EXPECT_EQ(RegistersOf(env_.Transfers()), SearchRegisters());
    EXPECT_EQ(LinkPorts.data, 0x278);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Messages(), (std::vector<std::string>{kPicSilent, kStartupWarning}));
  // Closed normally: the corrected address is saved.
  EXPECT_EQ(SavedText(kHardwareSection, "PortAdress"), "278");
}

// ---- Busy windows of the family ----

class StartupWithOtherPrograms : public StartupTest {
 protected:
  void SetUp() override {
    if (!OtherProcessWindows::Available()) GTEST_SKIP() << "the holder program was not built";
  }
  OtherProcessWindows others_;
};

TEST_F(StartupWithOtherPrograms, ABusyWindowBeforeTheFirstAttemptEndsTheStartWithCode1) {
  ASSERT_TRUE(others_.Hold({BusyWindowTitle}));
  answerer_.ExpectMessageBox();
  // The panel's modal loop ends as soon as it starts: no further window appears.
  EXPECT_EQ(RunProgram(), kAbandonedStartExitCode);
  EXPECT_EQ(Messages(), std::vector<std::string>{kBusyWindowMessage});
  EXPECT_FALSE(env_.SettingsFileExists());
  // No search, and no switch-off either.
  EXPECT_TRUE(env_.Transfers().empty());
  // What came before the search stays as it was done.
  EXPECT_EQ(env_.host().priority_class(), win::HIGH_PRIORITY_CLASS);
}

TEST_F(StartupWithOtherPrograms, ABusyWindowBeforeALaterAttemptEndsTheStartThere) {
  env_.box().SetNoAnswer(kNoProgrammerStatus);
  answerer_.ExpectMessageBox();
  ExpectPrefs([&](win::CDialog& prefs) {
    // A sibling program takes the programmer while the dialog is open.
    others_.Hold({BusyWindowTitle});
    env_.box().SetNoAnswer(std::nullopt);
    ClickControl(prefs, IDOK);
  });
  answerer_.ExpectMessageBox();
  EXPECT_EQ(RunProgram(), kAbandonedStartExitCode);
  EXPECT_EQ(Messages(), (std::vector<std::string>{kPicSilent, kBusyWindowMessage}));
  EXPECT_FALSE(env_.SettingsFileExists());
  EXPECT_TRUE(env_.Transfers().empty());
}

// Another copy starting up, seen by its bare-titled panel or by the claim it holds on the start:
// nothing is shown, one line says why, and the status is that of a start that did not happen.
TEST_F(StartupWithOtherPrograms, AnotherCopyStartingUpEndsTheStartWithOneLineAndCode1) {
  const std::string line = win::AfxGetAppName() + ": Quandelscope is already running\n";
  {
    OtherProcessWindows starting;
    ASSERT_TRUE(starting.Hold({"Quandelscope"}));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunProgram(), kAbandonedStartExitCode);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
  }
  {
    win::StartClaim starting;
    ASSERT_TRUE(starting.Take());
    ASSERT_TRUE(starting.held()) << "no claim can be made in the test's registry places";
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunProgram(), kAbandonedStartExitCode);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
  }
  EXPECT_TRUE(answerer_.seen().empty());
  EXPECT_TRUE(env_.host().calls().empty());
  EXPECT_TRUE(env_.Transfers().empty());
  EXPECT_FALSE(env_.SettingsFileExists());
}

TEST_F(StartupWithOtherPrograms, OnlyTheExactTitlesCount) {
  // A running panel shows its version; titles that merely begin like the family's do not count.
  ASSERT_TRUE(
      others_.Hold({"Quandelscope V2.34", "Quandelscope ", "QuelvaronDevil2", "quelvarondevil"}));
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([&](CPanelDlg& panel) { ExpectIdle(panel); });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{kStartupWarning});
}

TEST_F(Startup, ASecondStartWhileTheFirstShowsItsVersionedCaptionIsNotStopped) {
  // The first program's panel, up and idle in this process.
  ScopedRecordingMessageBoxes first_boxes;
  CPanelDlg first;
  ASSERT_TRUE(first.Create());
  ASSERT_EQ(first.GetWindowTextA(), "Quandelscope V2.34");
  ASSERT_TRUE(win::FindWindowA(nullptr, "Quandelscope V2.34"));
  EXPECT_EQ(first_boxes.Texts(), std::vector<std::string>{kStartupWarning});

  int panels = 0;
  answerer_.ExpectDialog("the second panel", [&](win::CDialog& second) {
    ++panels;
    EXPECT_NE(&second, &first);
    second.SendMessageA(win::WM_CLOSE);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(panels, 1);
  // Its warning went where the first's did.
  EXPECT_EQ(first_boxes.Texts(), (std::vector<std::string>{kStartupWarning, kStartupWarning}));
  first.DestroyWindow();
}

}  // namespace
