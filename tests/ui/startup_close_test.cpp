// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's close sequence (refused while any busy window exists, otherwise position and
// settings saved and the programmer switched off), Enter and Escape ending nothing, and
// the position bookkeeping of moves, minimise, maximise and restore; the minimised panel's
// icon.
#include <sys/resource.h>
#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QTest>
#include <QWidget>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "busy_holder.h"
#include "link/link.h"
#include "startup_fixture.h"

namespace {

using win::MAKELPARAM;
using win::WM_CLOSE;
using win::WM_MOVE;
using win::WM_SIZE;

class PanelClose : public StartupTest {
 protected:
  // The panel must still be open and nothing may have reached the programmer or the file.
  void ExpectStillOpen(CPanelDlg& panel, std::size_t transfers_before) {
    EXPECT_TRUE(panel.InModalLoop());
    EXPECT_TRUE(panel.IsWindowVisible());
    EXPECT_EQ(env_.Transfers().size(), transfers_before);
    EXPECT_FALSE(env_.SettingsFileExists());
  }
};

TEST_F(PanelClose, SavesThePositionAndTheSettingsThenSwitchesTheProgrammerOff) {
  std::size_t before_close = 0;
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([&](CPanelDlg&) {
    // Values changed while the program ran, as the preferences would.
    Settings.TimeOut = 50000;
    Settings.TimeBaseKorr = 90;
    before_close = env_.Transfers().size();
  });
  EXPECT_EQ(RunProgram(), 0);

  EXPECT_EQ(RegistersOf(env_.Transfers(), before_close), SwitchOffRegisters());
  // Every output to 0; VPP goes down before its relays open, VCC only after the address lines.
  for (int reg : {10, 8, 0, 6, 2}) {
    const std::vector<int> values = ValuesOf(env_.Transfers(), reg, before_close);
    EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](int v) { return v == 0; })) << reg;
  }
  EXPECT_EQ(env_.Transfers().back(), (std::pair<int, int>{4, 0x00}));
  EXPECT_EQ(env_.box().VccDacCode(), 0);
  EXPECT_EQ(env_.box().VppDacCode(), 0);

  EXPECT_EQ(SavedText(kHardwareSection, "PortAdress"), "378");
  EXPECT_EQ(SavedInt(kHardwareSection, "SearchHardware"), 2);
  EXPECT_EQ(SavedInt(kHardwareSection, "TimeOut"), 50000);
  EXPECT_EQ(SavedInt(kHardwareSection, "TimeBaseKorr"), 90);
  EXPECT_EQ(SavedInt(kHardwareSection, "MessageBeap"), 1);
  EXPECT_EQ(SavedInt(kWindowSection, "X-Koord"), 10);
  EXPECT_EQ(SavedInt(kWindowSection, "Y-Koord"), 10);
  EXPECT_EQ(SavedInt(kHardwareSection, "DebugNT"), -1) << "DebugNT is never written";
  EXPECT_EQ(Messages(), std::vector<std::string>{kStartupWarning});
}

// No file may grow beyond 150 bytes, as on a disk that is full: the save fails and leaves the
// old file, the limit's signal does not end the program, and the programmer is switched off.
TEST_F(PanelClose, ASaveThatCannotBeWrittenStillEndsWithTheSwitchOff) {
  const std::string old_file =
      "; Einstellungen der Werkstatt\r\n[Hardware]\r\nPortAdress=378\r\nSearchHardware=2\r\n";
  env_.WriteSettingsFile(old_file);
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // The signal's own effect, as the program starts with it: it would end the process.
  const auto previous_handler = std::signal(SIGXFSZ, SIG_DFL);
  std::size_t before_close = 0;
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([&](CPanelDlg&) {
    before_close = env_.Transfers().size();
    rlimit limit = previous;
    limit.rlim_cur = 150;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  });
  const int exit_code = RunProgram();
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previous_handler);

  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(env_.SettingsFileText(), old_file);
  EXPECT_EQ(RegistersOf(env_.Transfers(), before_close), SwitchOffRegisters());
  EXPECT_EQ(env_.box().VppDacCode(), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{kStartupWarning});
}

TEST_F(PanelClose, ClosedAt100And200TheNextStartPutsThePanelThere) {
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([](CPanelDlg& panel) {
    // The user drags the panel there.
    panel.widget()->move(100, 200);
    // While it runs the client corner is remembered; the outer corner is what is saved.
    EXPECT_EQ(Settings.XKoord, panel.widget()->geometry().x());
    EXPECT_EQ(Settings.YKoord, panel.widget()->geometry().y());
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(SavedInt(kWindowSection, "X-Koord"), 100);
  EXPECT_EQ(SavedInt(kWindowSection, "Y-Koord"), 200);

  answerer_.ExpectMessageBox();
  ExpectIdlePanel([](CPanelDlg& panel) {
    win::RECT outer;
    panel.GetWindowRect(&outer);
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.top, 200);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(SavedInt(kWindowSection, "X-Koord"), 100);
  EXPECT_EQ(SavedInt(kWindowSection, "Y-Koord"), 200);
}

TEST_F(PanelClose, RefusedSilentlyWhileThisProgramsBusyWindowIsUp) {
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([&](CPanelDlg& panel) {
    const std::size_t transfers = env_.Transfers().size();
    // A run.
    panel.ShowBusyWindow();
    panel.SendMessageA(WM_CLOSE);
    ExpectStillOpen(panel, transfers);
    panel.RemoveBusyWindow();

    // A supply routed from the panel.
    panel.VccRouteCount = 1;
    panel.ShowBusyWindow();
    panel.SendMessageA(WM_CLOSE);
    QTest::keyClick(panel.widget(), Qt::Key_Escape);
    QTest::keyClick(panel.widget(), Qt::Key_Return);
    ExpectStillOpen(panel, transfers);
    panel.VccRouteCount = 0;
    panel.RemoveBusyWindow();
  });
  EXPECT_EQ(RunProgram(), 0);
  // Nothing was shown but the warning; the last request closed the panel as usual.
  EXPECT_EQ(Messages(), std::vector<std::string>{kStartupWarning});
  EXPECT_TRUE(env_.SettingsFileExists());
}

TEST_F(PanelClose, RefusedSilentlyWhileAnotherProgramsBusyWindowIsUp) {
  if (!OtherProcessWindows::Available()) GTEST_SKIP() << "the holder program was not built";
  OtherProcessWindows others;
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([&](CPanelDlg& panel) {
    const std::size_t transfers = env_.Transfers().size();
    ASSERT_TRUE(others.Hold({BusyWindowTitle}));
    panel.SendMessageA(WM_CLOSE);
    ExpectStillOpen(panel, transfers);
    // The sibling has finished.
    others.Release();
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Messages(), std::vector<std::string>{kStartupWarning});
  EXPECT_TRUE(env_.SettingsFileExists());
}

// A message-box service that looks at the settings file whenever a box comes up, then lets
// the boxes installed before it show the box.
class FileWatchingBoxes final : public win::MessageBoxService {
 public:
  explicit FileWatchingBoxes(std::function<void(const std::string&)> watch)
      : inner_(win::CurrentMessageBoxes()), watch_(std::move(watch)), scope_(*this) {}
  int Show(const std::string& text, unsigned type) override {
    watch_(text);
    return inner_.Show(text, type);
  }
  void Beep(unsigned type) override { inner_.Beep(type); }

 private:
  win::MessageBoxService& inner_;
  std::function<void(const std::string&)> watch_;
  win::ScopedMessageBoxes scope_;
};

TEST_F(PanelClose, WithTheProgrammerGoneTheSettingsAreSavedBeforeTheTimeOutMessage) {
  int timeout_boxes = 0;
  FileWatchingBoxes watching([&](const std::string& text) {
    if (text != kTimeoutMessage) return;
    ++timeout_boxes;
    EXPECT_EQ(SavedInt(kHardwareSection, "TimeBaseKorr"), 95);
    EXPECT_EQ(SavedInt(kWindowSection, "X-Koord"), 10);
  });
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([&](CPanelDlg&) {
    Settings.TimeBaseKorr = 95;
    // The cable is pulled while the panel is idle.
    env_.box().SetNoAnswer(0xFF);
  });
  answerer_.ExpectMessageBox();  // the switch-off's time-out: one, and the panel closes
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(timeout_boxes, 1);
  EXPECT_EQ(Messages(), (std::vector<std::string>{kStartupWarning, kTimeoutMessage}));
}

// Enter and Escape are the dialog's OK and cancel commands. On the idle panel they end
// nothing: nothing is sent, nothing is saved, and the close box still closes the panel with
// the whole close sequence.
struct KeyCase {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

class StandardCommands : public PanelClose, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(StandardCommands, LeaveTheIdlePanelOpenAndTheCloseBoxStillClosesIt) {
  std::size_t before_close = 0;
  answerer_.ExpectMessageBox();
  ExpectPanel([&](CPanelDlg& panel) {
    panel.widget()->move(40, 60);
    const std::size_t transfers = env_.Transfers().size();
    QTest::keyClick(panel.widget(), GetParam().key, GetParam().modifiers);
    QTest::keyClick(panel.widget(), GetParam().key, GetParam().modifiers);
    ExpectStillOpen(panel, transfers);
    before_close = env_.Transfers().size();
    panel.SendMessageA(WM_CLOSE);
    EXPECT_FALSE(panel.InModalLoop() && panel.IsWindowVisible()) << "the panel is still open";
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(RegistersOf(env_.Transfers(), before_close), SwitchOffRegisters());
  EXPECT_EQ(SavedInt(kWindowSection, "X-Koord"), 40);
  EXPECT_EQ(SavedInt(kWindowSection, "Y-Koord"), 60);
  EXPECT_EQ(Messages(), std::vector<std::string>{kStartupWarning});
}

INSTANTIATE_TEST_SUITE_P(Keys, StandardCommands,
                         ::testing::Values(KeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier},
                                           KeyCase{"Return", Qt::Key_Return, Qt::NoModifier},
                                           KeyCase{"Enter", Qt::Key_Enter, Qt::KeypadModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelClose, TheCommandsThemselvesEndNothingOnTheIdlePanel) {
  answerer_.ExpectMessageBox();
  ExpectPanel([&](CPanelDlg& panel) {
    const std::size_t transfers = env_.Transfers().size();
    panel.OnOK();
    panel.OnCancel();
    ExpectStillOpen(panel, transfers);
    EXPECT_EQ(panel.CancelRequested, 0);
    panel.SendMessageA(WM_CLOSE);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(env_.SettingsFileExists());
}

// During a run the keyboard stays with the panel (the busy window never takes it). Escape is
// "Abbrechen" while the run can be cancelled, taken at the tick that finds it; Enter ends
// nothing; during the light show Escape ends neither the show nor the program.
struct RunKeyCase {
  const char* name;
  int button;
  Qt::Key key;
  std::vector<std::string> reports;
};

void PrintTo(const RunKeyCase& c, std::ostream* os) {
  *os << c.name;
}

class KeysInARun : public PanelClose, public ::testing::WithParamInterface<RunKeyCase> {};

TEST_P(KeysInARun, EscapeIsAbbrechenAndNeitherKeyEndsTheProgram) {
  const RunKeyCase& c = GetParam();
  bool keyboard_on_panel = false;
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([&](CPanelDlg& panel) {
    QApplication::setActiveWindow(panel.widget());
    // Runs at the first pump of the run: the key comes as a user presses it there.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
          QWidget* focused = QApplication::focusWidget();
          keyboard_on_panel = focused && focused->window() == panel.widget();
          QTest::keyClick(focused ? focused : panel.widget(), c.key);
        },
        Qt::QueuedConnection);
    qobject_cast<QAbstractButton*>(panel.ControlWidget(c.button))->click();
    EXPECT_TRUE(panel.InModalLoop() && panel.IsWindowVisible()) << "the key ended the program";
    EXPECT_EQ(panel.CancelRequested, 0);
  });
  for (std::size_t i = 0; i < c.reports.size(); ++i) answerer_.ExpectMessageBox();
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(keyboard_on_panel) << "the keyboard left the panel during the run";
  std::vector<std::string> expected{kStartupWarning};
  expected.insert(expected.end(), c.reports.begin(), c.reports.end());
  EXPECT_EQ(Messages(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, KeysInARun,
    ::testing::Values(RunKeyCase{"EscapeInKabeltest",
                                 panel_id::kKabeltest,
                                 Qt::Key_Escape,
                                 {"Vorgang abgebrochen !\n\nGesendete Bytes 2000\nLesefehler 0"}},
                      RunKeyCase{"ReturnInKabeltest",
                                 panel_id::kKabeltest,
                                 Qt::Key_Return,
                                 {"Gesendete Bytes 100000\nLesefehler 0"}},
                      RunKeyCase{"EscapeInTheLightShow", panel_id::kLightShow, Qt::Key_Escape, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Position ----

class PanelPosition : public StartupTest {};

TEST_F(PanelPosition, MovesAreRememberedAsTheClientCorner) {
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([](CPanelDlg& panel) {
    const int x0 = Settings.XKoord;
    const int y0 = Settings.YKoord;
    panel.widget()->move(300, 400);
    EXPECT_EQ(Settings.XKoord, panel.widget()->geometry().x());
    EXPECT_EQ(Settings.YKoord, panel.widget()->geometry().y());
    EXPECT_EQ(panel.PreviousX, x0);
    EXPECT_EQ(panel.PreviousY, y0);
    // The move notification's values are signed.
    panel.SendMessageA(WM_MOVE, 0, MAKELPARAM(-8, -30));
    EXPECT_EQ(Settings.XKoord, -8);
    EXPECT_EQ(Settings.YKoord, -30);
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(PanelPosition, ThePreferencesComeUpOverThePanelsClientArea) {
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([this](CPanelDlg& panel) {
    panel.widget()->move(300, 400);
    const QPoint client = panel.widget()->mapToGlobal(QPoint(0, 0));
    answerer_.ExpectDialog("Einstellungen", [client](win::CDialog& prefs) {
      // Template 134 stands at 0,0 of its owner's client area.
      EXPECT_EQ(prefs.widget()->pos(), client);
      prefs.SendMessageA(WM_CLOSE);
    });
    panel.OnPrefs();
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(PanelPosition, MinimiseAndRestoreLeaveTheRememberedPosition) {
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([](CPanelDlg& panel) {
    panel.widget()->move(300, 400);
    const int x = Settings.XKoord;
    const int y = Settings.YKoord;

    panel.widget()->showMinimized();
    ASSERT_TRUE(panel.IsIconic());
    EXPECT_EQ(Settings.XKoord, x);
    EXPECT_EQ(Settings.YKoord, y);
    panel.widget()->showNormal();
    EXPECT_EQ(Settings.XKoord, x);
    EXPECT_EQ(Settings.YKoord, y);

    // Where the system parks a minimised window far off screen, the move it reports first is
    // taken back by the size notification that follows.
    panel.SendMessageA(WM_MOVE, 0, MAKELPARAM(-32000, -32000));
    panel.SendMessageA(WM_SIZE, win::SIZE_MINIMIZED, 0);
    EXPECT_EQ(Settings.XKoord, x);
    EXPECT_EQ(Settings.YKoord, y);
    panel.SendMessageA(WM_SIZE, win::SIZE_RESTORED, MAKELPARAM(534, 301));
    EXPECT_EQ(Settings.XKoord, x);
    EXPECT_EQ(Settings.YKoord, y);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(SavedInt(kWindowSection, "X-Koord"), 300);
  EXPECT_EQ(SavedInt(kWindowSection, "Y-Koord"), 400);
}

TEST_F(PanelPosition, AMaximiseIsUndone) {
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([](CPanelDlg& panel) {
    panel.widget()->move(300, 400);
    const int x = Settings.XKoord;
    const int y = Settings.YKoord;

    // As the system tells it: a move to the maximised place, then the size notification.
    panel.SendMessageA(WM_MOVE, 0, MAKELPARAM(0, 0));
    panel.SendMessageA(WM_SIZE, win::SIZE_MAXIMIZED, MAKELPARAM(800, 800));
    // The panel goes back where it was, its client area's corner at the remembered position,
    // with its own outer size.
    win::RECT outer;
    panel.GetWindowRect(&outer);
    EXPECT_EQ(panel.widget()->geometry().topLeft(), QPoint(x, y));
    EXPECT_EQ(QPoint(outer.left, outer.top), QPoint(300, 400));
    EXPECT_EQ(outer.Width(), panel.RememberedWidth);
    EXPECT_EQ(outer.Height(), panel.RememberedHeight);

    // A real maximise from outside the panel (it has no maximise box), or a full screen, is
    // undone the same way.
    for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
      panel.widget()->move(300, 400);
      panel.widget()->setWindowState(state);
      EXPECT_EQ(panel.widget()->windowState(), Qt::WindowNoState) << state;
      panel.GetWindowRect(&outer);
      EXPECT_EQ(QPoint(outer.left, outer.top), QPoint(300, 400)) << state;
      EXPECT_EQ(outer.Width(), panel.RememberedWidth);
      EXPECT_EQ(outer.Height(), panel.RememberedHeight);
    }
  });
  EXPECT_EQ(RunProgram(), 0);
}

// ---- The minimised panel's icon ----

TEST(CentredIconOrigin, CentresWithTheDivisionTruncatingTowardZero) {
  struct Case {
    int width, height, icon, x, y;
  };
  const Case cases[] = {
      {534, 301, 32, 251, 135},  // the panel's client area
      {32, 32, 32, 0, 0},       {33, 34, 32, 1, 1}, {160, 24, 32, 64, -3},
      {0, 0, 32, -15, -15},  // a minimised window without client area: -31 / 2 is -15
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CentredIconOrigin({0, 0, c.width, c.height}, c.icon, c.icon), (IconOrigin{c.x, c.y}))
        << c.width << " x " << c.height;
  }
}

TEST_F(PanelPosition, TheMinimisedPanelDrawsItsIconAndGivesItAsDragIcon) {
  answerer_.ExpectMessageBox();
  ExpectIdlePanel([](CPanelDlg& panel) {
    EXPECT_EQ(reinterpret_cast<win::HICON>(panel.SendMessageA(win::WM_QUERYDRAGICON)),
              panel.PanelIcon);
    const QImage normal = panel.widget()->grab().toImage();
    panel.widget()->showMinimized();
    ASSERT_TRUE(panel.IsIconic());
    const QImage minimised = panel.widget()->grab().toImage();
    panel.widget()->showNormal();

    // The icon goes to the middle of the client area; nothing else changes.
    win::RECT client;
    panel.GetClientRect(&client);
    const IconOrigin at = CentredIconOrigin(client, 32, 32);
    const QRect icon(at.x, at.y, 32, 32);
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < normal.height(); ++y)
      for (int x = 0; x < normal.width(); ++x)
        if (normal.pixel(x, y) != minimised.pixel(x, y)) ++(icon.contains(x, y) ? inside : outside);
    EXPECT_GT(inside, 0);
    EXPECT_EQ(outside, 0);
  });
  EXPECT_EQ(RunProgram(), 0);
}

}  // namespace
