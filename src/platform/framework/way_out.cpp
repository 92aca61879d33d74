// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/way_out.h"

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/framework/app.h"
#include "platform/win/message_box.h"
#include "platform/win/signal_watch.h"
#include "platform/win/window_registry.h"

namespace win {
namespace {

constexpr int kSignalStatusBase = 128;
constexpr int kDisplayLostStatus = 1;
// What a way out that ends in abort() leaves for a second signal to end with.
constexpr int kAbortStatus = kSignalStatusBase + SIGABRT;
// Given to the watcher instead of a signal number when the display is lost on another thread.
constexpr std::uint8_t kDisplayLostByte = 0;

// The window system's words for a broken display connection (two forms).
constexpr std::string_view kDisplayBrokeWarning = "The X11 connection broke";
constexpr char kDisplayLostReason[] = "the connection to the display was lost";

std::atomic<bool> running{false};

WayOutHandler program_handler;
std::vector<const std::function<void()>*> steps;
QtMessageHandler previous_message_handler = nullptr;
Qt::HANDLE window_thread = nullptr;

std::string SignalName(int signal_number) {
  if (const char* abbreviation = ::sigabbrev_np(signal_number))
    return std::string("SIG") + abbreviation;
  if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX)
    return "SIGRTMIN+" + std::to_string(signal_number - SIGRTMIN);
  return "signal " + std::to_string(signal_number);
}

bool OnWindowThread() {
  return window_thread != nullptr && QThread::currentThreadId() == window_thread;
}

// Nothing is shown and nobody is asked while the program goes: a box would wait for a user who
// may be gone, on a display that may be gone.
class SilentMessageBoxes final : public MessageBoxService {
 public:
  int Show(const std::string&, unsigned) override { return IDOK; }
  void Beep(unsigned) override {}
};

// Everything of a way out but the end of the process.
void RunWayOut(const WayOut& way_out) {
  running = true;
  const WayOutHandler handler = program_handler;
  {
    SilentMessageBoxes silent;
    ScopedMessageBoxes no_boxes(silent);
    if (handler) {
      handler(way_out);
    } else if (way_out.cause != WayOutCause::kSignal) {
      std::fprintf(stderr, "%s: %s\n", AfxGetAppName().c_str(), way_out.reason.c_str());
    }
  }
  // The windows leave the registry before a signal held meanwhile may end the process: its
  // entry would still not count once the process is gone, but it would stay behind.
  WithdrawAllWindows();
  // Whatever the handler did, the programmer has had its switch-off: a signal held meanwhile
  // may end the rest.
  WayOutSwitchedOff();
  for (const std::function<void()>* step : steps) (*step)();
  std::fflush(nullptr);
}

[[noreturn]] void EndProcess(const WayOut& way_out) {
  if (way_out.cause == WayOutCause::kFatalError) std::abort();
  _exit(way_out.exit_status);
}

void ReadWakeUp() {
  unsigned char byte = 0;
  ssize_t got = 0;
  do {
    got = ::read(SignalWakeUpDescriptor(), &byte, 1);
  } while (got < 0 && errno == EINTR);
  if (got != 1) return;
  if (byte == kDisplayLostByte) {
    TakeWayOut({WayOutCause::kDisplayLost, 0, kDisplayLostStatus, kDisplayLostReason});
  }
  const int signal_number = byte;
  TakeWayOut({WayOutCause::kSignal, signal_number, kSignalStatusBase + signal_number,
              SignalName(signal_number)});
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const bool display_lost =
      type == QtWarningMsg &&
      message.startsWith(QString::fromLatin1(kDisplayBrokeWarning.data(),
                                             static_cast<qsizetype>(kDisplayBrokeWarning.size())));
  if (!running && (display_lost || type == QtFatalMsg)) {
    if (!OnWindowThread()) {
      // Only the window thread may touch the programmer; it will be woken (a fatal message
      // here takes its own course).
      if (display_lost) WakeUpWatcher(kDisplayLostByte);
    } else if (display_lost) {
      TakeWayOut({WayOutCause::kDisplayLost, 0, kDisplayLostStatus, kDisplayLostReason});
    } else {
      TakeWayOut({WayOutCause::kFatalError, 0, 0, "internal error: " + message.toStdString()});
    }
  }
  if (previous_message_handler) previous_message_handler(type, context, message);
}

[[noreturn]] void OnTerminate() {
  std::string reason = "internal error";
  if (const std::exception_ptr error = std::current_exception()) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      reason += std::string(": ") + e.what();
    } catch (...) {
      reason += ": an exception of unknown type";
    }
  }
  if (!running && OnWindowThread()) TakeWayOut({WayOutCause::kFatalError, 0, 0, reason});
  std::fprintf(stderr, "%s: %s\n", AfxGetAppName().c_str(), reason.c_str());
  std::abort();
}

// exit() from somewhere while the program still has a handler: the panel is up and the
// programmer may be powered.
void OnExit() {
  if (running || !program_handler || !OnWindowThread()) return;
  RunWayOut({WayOutCause::kExitCalled, 0, ClaimWayOut(kDisplayLostStatus),
             "the program was ended from inside a library"});
}

}  // namespace

void WatchWaysOut() {
  if (window_thread != nullptr || QCoreApplication::instance() == nullptr) return;
  window_thread = QThread::currentThreadId();

  WatchSignals();
  if (SignalWakeUpDescriptor() >= 0) {
    auto* notifier = new QSocketNotifier(SignalWakeUpDescriptor(), QSocketNotifier::Read,
                                         QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { ReadWakeUp(); });
  }

  previous_message_handler = qInstallMessageHandler(OnQtMessage);
  std::set_terminate(OnTerminate);
  // The registry must outlive the exit handler: objects made before std::atexit is called are
  // destroyed after it runs.
  static_cast<void>(CurrentWindowRegistryPlaces());
  std::atexit(OnExit);
}

void SetWayOutHandler(WayOutHandler handler) {
  program_handler = std::move(handler);
}

WayOutStep::WayOutStep(std::function<void()> step) : step_(std::move(step)) {
  steps.push_back(&step_);
}

WayOutStep::~WayOutStep() {
  steps.erase(std::remove(steps.begin(), steps.end(), &step_), steps.end());
}

int PendingWayOutStatus() {
  return running ? 0 : ClaimedWayOutStatus();
}

void TakeWayOut(WayOut way_out) {
  // A way out inside the way out (a fatal error in the handler): nothing more is tried.
  if (running) EndProcess(way_out);
  // The first way out's status stands; a fatal error still ends in abort().
  const int claim = way_out.cause == WayOutCause::kFatalError ? kAbortStatus : way_out.exit_status;
  const int standing = ClaimWayOut(claim);
  if (standing != claim && way_out.cause != WayOutCause::kSignal) way_out.exit_status = standing;
  RunWayOut(way_out);
  EndProcess(way_out);
}

}  // namespace win
