// SPDX-License-Identifier: GPL-3.0-or-later
// The ways a program ends other than by its own choice, brought to one place.
//
// A program that drives hardware has to leave it safe however it ends. These ways out are
// turned into one call of the program's way-out handler, on the window thread:
//
//   a signal     every signal whose default ends the process (kill, Ctrl-C, the terminal
//                closed, the session ended, SIGUSR1, SIGALRM, ...: platform/win/signal_watch.h
//                has the list). The signal handler only claims the way out and writes the
//                number into a pipe; a socket notifier of the event loop reads it. So the way
//                out is taken wherever
//                the window thread next looks at its events: the idle loop, any modal loop
//                (dialogs, message boxes), and every pump inside a long handler, the ones that
//                leave user input waiting included. Ends with status 128 + the signal.
//   the display  the connection to the X server broke (the server went away, the session
//                ended). The window system reports it with its "The X11 connection broke"
//                warning, on the window thread, just before it ends the process. Status 1.
//   a fatal error  std::terminate (an exception that nobody caught) or a fatal message of the
//                window system. Ends with abort(), as it would have.
//   a fault      SIGSEGV, SIGABRT and the other faults never come here: their handler makes
//                the emergency switch-off itself (platform/port/emergency_port.h) and dies of
//                the signal. After a way out has switched off, a fault writes nothing more.
//
// After the handler the process ends at once: it never returns into whatever was running.
// While a way out is under way, or a signal is still waiting to be seen, further signals are
// held: the switch-off is never cut short, and neither is anything by the second signal of a
// pair (platform/win/signal_watch.h). Once the handler says the programmer is down
// (WayOutSwitchedOff), or the handler has returned, a third signal or later ends the process
// on the spot with the status of the way out already taken.
//
// Every way out, handler or not: no message box is shown (the program's messages are dropped
// meanwhile), this process's windows leave the window registry, the steps added with
// WayOutStep run (flushing files), and standard output and error are flushed.
//
// One more way is watched as a last resort: a library that ends the process with exit() while
// a handler is installed (such as the window system when its warning is filtered out by the
// logging rules). The handler runs from the exit, and the exit then goes on with its status.
//
// Everything here is used from the window thread only, except what the signal handler does.
#pragma once

#include <functional>
#include <string>

namespace win {

enum class WayOutCause { kSignal, kDisplayLost, kFatalError, kExitCalled };

struct WayOut {
  WayOutCause cause = WayOutCause::kSignal;
  int signal_number = 0;  // kSignal: the signal that started it
  int exit_status = 0;    // what the process ends with (kFatalError: abort())
  std::string reason;     // why, for one line on standard error: "SIGTERM", "the connection to
                          // the display was lost", "internal error: ..."
};

// Starts watching. Needs the window system's application object; once per process (later calls
// do nothing). RunApplication calls it.
void WatchWaysOut();

// The program's part of every way out (null: nothing). It must not show windows or wait for
// the user; it returns, and the framework ends the process. A handler that switches the
// programmer off first and then saves calls WayOutSwitchedOff in between, so that a user who
// insists may cut the save short but not the switch-off.
using WayOutHandler = std::function<void(const WayOut&)>;
void SetWayOutHandler(WayOutHandler handler);

// A step that runs on every way out after the handler, such as flushing a file that is written
// with a buffer. Added for the life of the object.
class WayOutStep {
 public:
  explicit WayOutStep(std::function<void()> step);
  ~WayOutStep();
  WayOutStep(const WayOutStep&) = delete;
  WayOutStep& operator=(const WayOutStep&) = delete;

 private:
  std::function<void()> step_;
};

// The status of a way out that a signal has started but the window thread has not seen yet,
// or 0. RunApplication returns it when the program ended before it was seen.
int PendingWayOutStatus();

// Takes a way out now, as if it had come from outside (for the window system's fatal
// messages and for tests). Does not return.
[[noreturn]] void TakeWayOut(WayOut way_out);

}  // namespace win
