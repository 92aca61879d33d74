// SPDX-License-Identifier: GPL-3.0-or-later
// The ways out that the program does not choose: a signal, the display lost, a fatal error. Each
// runs the program's way-out handler on the window thread, at the next look at the events
// (whatever kind of loop or pump makes it), and ends the process without going back into what
// was running. Every case ends a process, so each runs in a child of the test (a death test);
// the child tells what happened on its standard error.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework_fixture.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/qt_message_boxes.h"
#include "platform/framework/way_out.h"
#include "platform/win/signal_watch.h"

namespace {

using framework_test::FrameworkTest;
using framework_test::kFormTemplate;

class WayOut : public FrameworkTest {
 protected:
  // The child is a fresh run of the test program: the window system's application object is
  // its own, and no thread of the parent's is copied half-way.
  WayOut() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Watches the ways out and installs a handler that says what it was given and whether a message
// box could still be shown.
void WatchWithReportingHandler() {
  win::WatchWaysOut();
  win::SetWayOutHandler([](const win::WayOut& way_out) {
    const int answer = win::AfxMessageBox("is anybody there?");
    std::fprintf(stderr, "handler: %s, box answered %d at once\n", way_out.reason.c_str(), answer);
  });
}

// Pumps with `pump` for up to two seconds; a way out must end the process before that.
template <typename Pump>
void PumpAndReturn(Pump pump) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < deadline) pump();
  std::fprintf(stderr, "returned into the run\n");
  std::_Exit(99);
}

struct SignalCase {
  int signal_number;
  const char* name;
};

constexpr SignalCase kSignals[] = {
    {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};

TEST_F(WayOut, EachSignalIsTakenInAPumpThatLeavesInputWaitingAndEndsWith128PlusIt) {
  for (const SignalCase& c : kSignals) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          WatchWithReportingHandler();
          ::raise(c.signal_number);
          PumpAndReturn([] { win::PumpWindowSystemMessages(); });
        },
        ::testing::ExitedWithCode(128 + c.signal_number),
        std::string("handler: ") + c.name + ", box answered 1 at once\n$");
  }
}

TEST_F(WayOut, ASignalIsTakenInsideAMessageBoxAndADialogsModalLoop) {
  EXPECT_EXIT(
      {
        win::QtMessageBoxes boxes;
        win::ScopedMessageBoxes installed(boxes);
        WatchWithReportingHandler();
        // The box is up and waiting for its user when the signal comes.
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        win::AfxMessageBox("Warnung");
        std::fprintf(stderr, "returned into the run\n");
        std::_Exit(99);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "handler: SIGTERM, box answered 1 at once\n$");
  EXPECT_EXIT(
      {
        WatchWithReportingHandler();
        win::CDialog dialog(kFormTemplate);
        QTimer::singleShot(0, [] { ::raise(SIGINT); });
        dialog.DoModal();
        std::fprintf(stderr, "returned into the run\n");
        std::_Exit(99);
      },
      ::testing::ExitedWithCode(128 + SIGINT), "handler: SIGINT");
}

TEST_F(WayOut, FurtherSignalsAreHeldUntilTheSwitchOffAndMayThenCutTheRestShort) {
  // During the switch-off: held, whatever comes, and the first signal's status stands.
  EXPECT_EXIT(
      {
        win::WatchWaysOut();
        win::SetWayOutHandler([](const win::WayOut&) {
          std::fprintf(stderr, "switching off\n");
          ::raise(SIGINT);
          ::raise(SIGHUP);
          ::raise(SIGTERM);
          std::fprintf(stderr, "switched off\n");
        });
        ::raise(SIGTERM);
        PumpAndReturn([] { win::PumpWaitingMessages(); });
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "switching off\nswitched off\n$");
  // Once the programmer is down, the second signal of a pair is still held; a third ends the
  // rest (the settings save) at once.
  EXPECT_EXIT(
      {
        win::WatchWaysOut();
        win::SetWayOutHandler([](const win::WayOut&) {
          std::fprintf(stderr, "switched off\n");
          win::WayOutSwitchedOff();
          ::raise(SIGINT);
          std::fprintf(stderr, "saving\n");
          ::raise(SIGINT);
          std::fprintf(stderr, "saved the settings\n");
        });
        ::raise(SIGTERM);
        PumpAndReturn([] { win::PumpWaitingMessages(); });
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "switched off\nsaving\n$");
  // A second signal that comes before the first was even seen is held as well.
  EXPECT_EXIT(
      {
        win::WatchWaysOut();
        win::SetWayOutHandler([](const win::WayOut& way_out) {
          std::fprintf(stderr, "handler: %s\n", way_out.reason.c_str());
        });
        ::raise(SIGTERM);
        ::raise(SIGHUP);
        PumpAndReturn([] { win::PumpWaitingMessages(); });
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "handler: SIGTERM\n$");
}

TEST_F(WayOut, EverySignalWhoseDefaultEndsTheProgramIsAWayOut) {
  const std::vector<int> others = {SIGUSR1, SIGUSR2,   SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                                   SIGPWR,  SIGSTKFLT, SIGIO,   SIGRTMIN,  SIGRTMAX};
  for (const int s : others) {
    EXPECT_NE(std::find(win::EndingSignals().begin(), win::EndingSignals().end(), s),
              win::EndingSignals().end())
        << s;
  }
  for (const int s : {SIGUSR1, SIGALRM, SIGXCPU, SIGRTMIN}) {
    SCOPED_TRACE(s);
    EXPECT_EXIT(
        {
          WatchWithReportingHandler();
          ::raise(s);
          PumpAndReturn([] { win::PumpWindowSystemMessages(); });
        },
        ::testing::ExitedWithCode(128 + s), "handler: SIG");
  }
}

TEST_F(WayOut, ABrokenPipeOnStandardErrorEndsNothing) {
  EXPECT_EXIT(
      {
        WatchWithReportingHandler();
        ::raise(SIGPIPE);
        int fds[2];
        if (::pipe(fds) != 0) std::_Exit(98);
        ::close(fds[0]);
        const bool failed = ::write(fds[1], "x", 1) < 0 && errno == EPIPE;
        std::fprintf(stderr, "went on, the write %s\n", failed ? "failed" : "went through");
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "went on, the write failed\n$");
}

TEST_F(WayOut, WithoutAHandlerASignalStillRunsTheStepsAndEndsWithItsStatus) {
  EXPECT_EXIT(
      {
        win::WatchWaysOut();
        win::WayOutStep step([] { std::fprintf(stderr, "step ran\n"); });
        ::raise(SIGHUP);
        PumpAndReturn([] { win::PumpWaitingMessages(); });
      },
      ::testing::ExitedWithCode(128 + SIGHUP), "(^|\n)step ran\n$");
}

TEST_F(WayOut, TheDisplayConnectionBreakingEndsWithStatus1AfterTheHandler) {
  // The window system's own warning, on the window thread, just before it would end the
  // process itself.
  EXPECT_EXIT(
      {
        WatchWithReportingHandler();
        qWarning("The X11 connection broke (error 1). Did the X11 server die?");
        std::fprintf(stderr, "returned into the run\n");
        std::_Exit(99);
      },
      ::testing::ExitedWithCode(1),
      "handler: the connection to the display was lost, box answered 1 at once\n$");
  EXPECT_EXIT(
      {
        win::WatchWaysOut();
        qWarning("The X11 connection broke (error 1). Did the X11 server die?");
        std::_Exit(99);
      },
      ::testing::ExitedWithCode(1), ": the connection to the display was lost\n$");
}

TEST_F(WayOut, OtherWarningsPassAsTheyAre) {
  EXPECT_EXIT(
      {
        WatchWithReportingHandler();
        qWarning("QFont: a harmless warning");
        std::fprintf(stderr, "went on\n");
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(7), "a harmless warning\nwent on\n$");
}

TEST_F(WayOut, AnUncaughtExceptionRunsTheHandlerBeforeTheAbort) {
  EXPECT_EXIT(
      {
        WatchWithReportingHandler();
        try {
          throw std::runtime_error("no such pin");
        } catch (...) {
          std::terminate();
        }
      },
      ::testing::KilledBySignal(SIGABRT),
      "handler: internal error: no such pin, box answered 1 at once\n$");
}

TEST_F(WayOut, AFatalMessageOfTheWindowSystemRunsTheHandlerBeforeTheAbort) {
  EXPECT_EXIT(
      {
        WatchWithReportingHandler();
        qFatal("cannot go on");
      },
      ::testing::KilledBySignal(SIGABRT),
      "handler: internal error: cannot go on, box answered 1 at once\n");
}

TEST_F(WayOut, AnExitFromALibraryRunsTheHandlerAndKeepsItsStatus) {
  EXPECT_EXIT(
      {
        WatchWithReportingHandler();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3),
      "handler: the program was ended from inside a library, box answered 1 at once\n$");
}

}  // namespace
