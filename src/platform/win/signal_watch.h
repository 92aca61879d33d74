// SPDX-License-Identifier: GPL-3.0-or-later
// The signals that end the program, brought to the program's way out. No window system here:
// the window side (platform/framework/way_out.h) builds on it, and so can a run without one.
//
// Three kinds of signal:
//
//   ending   every signal whose default action ends the process, but the faults below: SIGTERM,
//            SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
//            SIGPWR, SIGSTKFLT, SIGIO and the real-time signals. The first one starts a way out:
//            its handler only claims the way out (status 128 + the signal) and wakes the
//            watcher (a byte on SignalWakeUpDescriptor). Every further one is held: it does
//            nothing while the programmer is being switched off, and the first further one is
//            held for good, since two signals so often come from one cause: a closed terminal
//            sends its hang-up twice (the kernel and the shell), a double Ctrl-C, kill twice in
//            a row. Once the way out says the programmer is down (WayOutSwitchedOff), a third
//            signal or later ends the process at once with the status already claimed: a user
//            who insists may cut the settings save short, never the switch-off. A signal
//            that whoever started the program has set to be ignored (nohup, a background job
//            of a shell without job control) stays ignored.
//   faults   SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT (an assertion, abort(), a fatal error, an
//            uncaught exception), SIGTRAP and SIGSYS. Their handler runs on an alternate signal
//            stack (a stack overflow still has room), makes the emergency switch-off
//            (platform/port/emergency_port.h), writes one line on standard error and then lets
//            the signal's default action end the process, so a core dump is still written. A
//            fault sent from outside (kill -SEGV) is passed on to the watching thread, which is
//            the one that drives the port; a real fault is handled on the thread that made it.
//            After a way out has switched the programmer off, nothing more is written.
//   ignored  SIGPIPE: a closed terminal or pipe on standard error makes the write fail, nothing
//            more. SIGXFSZ: a file that would grow past the size limit makes the write fail
//            (EFBIG), and the settings save reports it.
//
// SIGKILL and a power cut cannot be caught: the box's own reset is what takes the socket down
// then.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace win {

// The ending signals and the faults, as watched.
std::span<const int> EndingSignals();
std::span<const int> FaultSignals();

// Starts watching, for the calling thread as the watching thread. Once per process; later calls
// do nothing.
void WatchSignals();
bool WatchingSignals();

// Readable once a signal has started a way out (one byte: the signal number), -1 before
// WatchSignals. Others may wake the watcher too (WakeUpWatcher), with bytes of their own.
int SignalWakeUpDescriptor();
// Writes `byte` for the watcher to read. Safe in a signal handler and on any thread.
void WakeUpWatcher(std::uint8_t byte);

// Claims the way out for `status` unless one is claimed already. Returns the status that stands
// (the first claim's). Safe in a signal handler.
int ClaimWayOut(int status);
// The status of the way out claimed so far, 0 while none is.
int ClaimedWayOutStatus();
// The signal that claimed the way out, 0 when none did.
int WayOutSignal();

// The way out has switched the programmer off (or found it not answering): from now on a
// further ending signal ends the process at once, and a fault writes nothing more.
void WayOutSwitchedOff();
bool WayOutSwitchedOffAlready();

// For a run without an event loop (the command line's checks): call it between steps. When a
// signal has started a way out, `switch_off` runs (held signals wait for it), then
// WayOutSwitchedOff, standard output and error are flushed and the process ends with the
// signal's status, 128 + the signal. Returns at once otherwise.
void LeaveIfSignalled(const std::function<void()>& switch_off);

}  // namespace win
