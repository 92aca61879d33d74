// SPDX-License-Identifier: GPL-3.0-or-later
// The signals without a window system: a fault switches the programmer off through the armed
// port and still dies of its signal (so a core dump is written), and a run without an event
// loop leaves through LeaveIfSignalled with the switch-off first. Every case ends a process,
// so each runs in a child of the test.
#include "platform/win/signal_watch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/port/emergency_port.h"
#include "recording_port.h"

namespace {

RecordingPort* armed_port = nullptr;

// Arms a PIC-like recording port, and says on standard error, once the emergency switch-off has
// run, which registers it wrote (the register numbers, a DAC load as "dac").
void ArmReportingPort() {
  static RecordingPort port;
  port.AnswerAsPic();
  armed_port = &port;
  win::SetEmergencyWaitReads(1000);
  win::ArmEmergencyPortObject(port, kTestPortBase, nullptr, [](win::PortIo&) {
    std::string told = "port:";
    int in_dac = 0;
    for (const RegWrite& w : RegWrites(armed_port->ops())) {
      if (w.reg == 4) {
        if (++in_dac == 51) told += " dac";
        continue;
      }
      told += " " + std::to_string(w.reg) + "=" + std::to_string(w.value);
    }
    std::fprintf(stderr, "%s\n", told.c_str());
  });
}

// A page that may not be touched: a write to it is a real fault, which neither the compiler
// nor a sanitizer sees coming.
volatile int* Nowhere() {
  void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return static_cast<volatile int*>(page);
}

TEST(SignalWatch, AFaultSwitchesOffThroughTheArmedPortAndDiesOfItsSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* const switched_off =
      "port: 10=0 0=0 6=0 2=0 dac 8=0\n[^\n]*: SIG[A-Z]+; the programmer is switched off\n";
  for (const int s : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
    SCOPED_TRACE(s);
    EXPECT_EXIT(
        {
          ArmReportingPort();
          win::WatchSignals();
          ::raise(s);
          std::_Exit(99);
        },
        ::testing::KilledBySignal(s), switched_off);
  }
  // A real one, on another thread than the watching one, and abort() as an assertion makes it.
  EXPECT_EXIT(
      {
        ArmReportingPort();
        win::WatchSignals();
        volatile int* nowhere = Nowhere();
        std::thread([nowhere] { *nowhere = 1; }).join();
        std::_Exit(99);
      },
      ::testing::KilledBySignal(SIGSEGV), "port: 10=0 0=0 6=0 2=0 dac 8=0\n[^\n]*: SIGSEGV;");
  EXPECT_EXIT(
      {
        ArmReportingPort();
        win::WatchSignals();
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "port: 10=0 0=0 6=0 2=0 dac 8=0\n[^\n]*: SIGABRT;");
}

// The simulated box cannot be entered twice: a fault sent while the window thread is inside one
// of its operations waits until the operation is over.
TEST(SignalWatch, AFaultSentDuringAnOperationOfThePortObjectWaitsForItsEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ArmReportingPort();
        win::WatchSignals();
        {
          const win::EmergencyPortOperation operation;
          const pid_t sender = ::fork();
          if (sender == 0) {
            ::kill(::getppid(), SIGSEGV);
            ::_exit(0);
          }
          ::waitpid(sender, nullptr, 0);
          std::fprintf(stderr, "the operation ends\n");
        }
        std::_Exit(99);
      },
      ::testing::KilledBySignal(SIGSEGV),
      "^the operation ends\nport: 10=0 0=0 6=0 2=0 dac 8=0\n[^\n]*: SIGSEGV; the programmer is "
      "switched off\n$");
}

// A stack that has run out: the handler runs on a stack of its own.
volatile int depth_limit = 1 << 30;  // never reached: the stack runs out long before
int Deeper(int n) {
  volatile char frame[512];
  frame[0] = static_cast<char>(n);
  if (n >= depth_limit) return frame[0];
  return Deeper(n + 1) + frame[0];
}

TEST(SignalWatch, AStackOverflowStillSwitchesOff) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ArmReportingPort();
        win::WatchSignals();
        std::fprintf(stderr, "%d\n", Deeper(0));
      },
      ::testing::KilledBySignal(SIGSEGV), "port: 10=0 0=0 6=0 2=0 dac 8=0\n[^\n]*: SIGSEGV;");
}

TEST(SignalWatch, AFaultAfterTheWayOutsSwitchOffWritesNothingMore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ArmReportingPort();
        win::WatchSignals();
        win::WayOutSwitchedOff();
        std::fprintf(stderr, "down\n");
        ::raise(SIGSEGV);
        std::_Exit(99);
      },
      ::testing::KilledBySignal(SIGSEGV), "down\n$");
}

TEST(SignalWatch, ARunWithoutAnEventLoopLeavesWithTheSwitchOffAndTheFirstStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        win::WatchSignals();
        win::LeaveIfSignalled([] { std::fprintf(stderr, "not yet\n"); });
        ::raise(SIGTERM);
        ::raise(SIGHUP);  // back to back: held
        win::LeaveIfSignalled([] {
          ::raise(SIGINT);  // during the switch-off: held
          std::fprintf(stderr, "switched off\n");
        });
        std::_Exit(99);
      },
      ::testing::ExitedWithCode(128 + SIGTERM), "^switched off\n$");
}

}  // namespace
