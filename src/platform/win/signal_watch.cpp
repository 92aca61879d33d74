// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/signal_watch.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/port/emergency_port.h"
#include "platform/port/port_io.h"

namespace win {
namespace {

constexpr int kSignalStatusBase = 128;

// SIGRTMIN is a function call in glibc; the real-time signals are added when watching starts.
constexpr int kFixedEndingSignals[] = {SIGTERM, SIGINT,    SIGHUP,    SIGQUIT, SIGUSR1,
                                       SIGUSR2, SIGALRM,   SIGVTALRM, SIGPROF, SIGXCPU,
                                       SIGPWR,  SIGSTKFLT, SIGIO};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

constexpr int kMaxEndingSignals = 64;
int ending_signals[kMaxEndingSignals];
int ending_signal_count = 0;

std::atomic<int> claimed_status{0};
// Ending signals seen since the way out was claimed, the claiming one included.
std::atomic<int> signals_seen{0};
// Two signals come together from one cause (a terminal's hang-up from the kernel and from the
// shell, a double Ctrl-C, kill twice): neither of the first two ever ends the way out early.
constexpr int kSignalsAlwaysHeld = 2;
std::atomic<int> claiming_signal{0};
std::atomic<bool> switched_off{false};
std::atomic<bool> fault_taken{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the signal handlers need lock-free flags");

std::atomic<bool> watching{false};
int wake_read_fd = -1;
int wake_write_fd = -1;
pid_t watching_thread = 0;

// The handlers' own stack, for a fault that comes from a stack overflow.
constexpr std::size_t kAlternateStackBytes = 64 * 1024;
alignas(16) unsigned char alternate_stack[kAlternateStackBytes];

pid_t ThreadId() {
  return static_cast<pid_t>(::syscall(SYS_gettid));
}

// ---- What the handlers may use: write(2) of fixed text ----

void WriteText(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;  // a terminal that is gone takes nothing; the switch-off is made anyway
    }
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

const char* FaultName(int signal_number) {
  switch (signal_number) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    case SIGTRAP:
      return "SIGTRAP";
    case SIGSYS:
      return "SIGSYS";
    default:
      return "a fault";
  }
}

// The program's name as the C library has it, for the fault's one line.
const char* ProgramName() {
  return program_invocation_short_name != nullptr ? program_invocation_short_name : "quandelscope";
}

void OnEndingSignal(int signal_number) {
  const int saved_errno = errno;
  int expected = 0;
  const int seen = ++signals_seen;
  if (claimed_status.compare_exchange_strong(expected, kSignalStatusBase + signal_number)) {
    claiming_signal = signal_number;
    WakeUpWatcher(static_cast<std::uint8_t>(signal_number));
  } else if (switched_off && seen > kSignalsAlwaysHeld) {
    // The programmer is down, and the user insists: this one ends what is left (the settings
    // save) at once.
    _exit(expected);
  }
  // Otherwise held: the way out under way finishes first.
  errno = saved_errno;
}

void EndWithDefaultAction(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
  // Blocked while this handler runs: delivered, with its default action, as the handler returns
  // (a real fault also comes back by itself when its instruction is made again).
  ::raise(signal_number);
}

void OnFault(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  // Sent from another process: the watching thread drives the port (direct I/O's permission is
  // its own) and may be in the middle of a transfer, which the switch-off has to finish first.
  const bool sent = info != nullptr && info->si_code <= 0 && info->si_pid != ::getpid();
  if (sent && watching_thread != 0 && ThreadId() != watching_thread &&
      ::syscall(SYS_tgkill, ::getpid(), watching_thread, signal_number) == 0) {
    errno = saved_errno;
    return;
  }
  // Sent while the window thread is inside the simulated box: taken again as it comes out.
  if (sent && EmergencyPortObjectBusy()) {
    DeferFault(signal_number);
    errno = saved_errno;
    return;
  }
  if (!fault_taken.exchange(true) && !switched_off) {
    // Nothing of this process touches the port after this; a transfer another thread still
    // makes goes nowhere.
    InstallPort(nullptr);
    const EmergencyResult result = EmergencySwitchOff();
    const char* name = FaultName(signal_number);
    WriteText(ProgramName());
    WriteText(": ");
    WriteText(name);
    switch (result) {
      case EmergencyResult::kSwitchedOff:
        WriteText("; the programmer is switched off\n");
        break;
      case EmergencyResult::kTimedOut:
        WriteText(
            "; the programmer did not answer, its switch-off ended at the first failed "
            "transfer\n");
        break;
      case EmergencyResult::kCheckFailed:
        WriteText("; the record of the port was damaged, nothing was written to it\n");
        break;
      case EmergencyResult::kNoPort:
        WriteText("\n");
        break;
    }
  }
  EndWithDefaultAction(signal_number);
  errno = saved_errno;
}

void Install(int signal_number, void (*handler)(int)) {
  // Ignored by whoever started the program (nohup, a background job of a shell without job
  // control): that was asked for, and stays so.
  struct sigaction inherited {};
  if (::sigaction(signal_number, nullptr, &inherited) == 0 &&
      (inherited.sa_flags & SA_SIGINFO) == 0 && inherited.sa_handler == SIG_IGN)
    return;
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  // One ending signal at a time: the second one sees the first one's claim.
  for (int i = 0; i < ending_signal_count; ++i) sigaddset(&action.sa_mask, ending_signals[i]);
  ::sigaction(signal_number, &action, nullptr);
}

void InstallFault(int signal_number) {
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < ending_signal_count; ++i) sigaddset(&action.sa_mask, ending_signals[i]);
  ::sigaction(signal_number, &action, nullptr);
}

}  // namespace

std::span<const int> EndingSignals() {
  if (ending_signal_count == 0) {
    for (const int s : kFixedEndingSignals) ending_signals[ending_signal_count++] = s;
    for (int s = SIGRTMIN; s <= SIGRTMAX && ending_signal_count < kMaxEndingSignals; ++s)
      ending_signals[ending_signal_count++] = s;
  }
  return {ending_signals, static_cast<std::size_t>(ending_signal_count)};
}

std::span<const int> FaultSignals() {
  return kFaultSignals;
}

void WatchSignals() {
  if (watching.exchange(true)) return;
  watching_thread = ThreadId();
  static_cast<void>(EndingSignals());

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wake_read_fd = fds[0];
    wake_write_fd = fds[1];
  }

  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  ::sigaltstack(&stack, nullptr);

  for (const int s : kIgnoredSignals) ::signal(s, SIG_IGN);
  for (const int s : EndingSignals()) Install(s, OnEndingSignal);
  for (const int s : kFaultSignals) InstallFault(s);
}

bool WatchingSignals() {
  return watching;
}

int SignalWakeUpDescriptor() {
  return wake_read_fd;
}

void WakeUpWatcher(std::uint8_t byte) {
  if (wake_write_fd < 0) return;
  const int saved_errno = errno;
  [[maybe_unused]] const ssize_t written = ::write(wake_write_fd, &byte, 1);
  errno = saved_errno;
}

int ClaimWayOut(int status) {
  int expected = 0;
  if (claimed_status.compare_exchange_strong(expected, status)) return status;
  return expected;
}

int ClaimedWayOutStatus() {
  return claimed_status;
}

int WayOutSignal() {
  return claiming_signal;
}

void WayOutSwitchedOff() {
  switched_off = true;
}

bool WayOutSwitchedOffAlready() {
  return switched_off;
}

void LeaveIfSignalled(const std::function<void()>& switch_off) {
  const int signal_number = claiming_signal;
  if (signal_number == 0) return;
  if (switch_off) switch_off();
  WayOutSwitchedOff();
  std::fflush(nullptr);
  _exit(claimed_status.load());
}

}  // namespace win
