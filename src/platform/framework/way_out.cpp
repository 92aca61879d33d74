#include "platform/framework/way_out.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/framework/app.h"
#include "platform/win/message_box.h"
#include "platform/win/window_registry.h"

namespace win {
namespace {

constexpr int kWatchedSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr int kSignalStatusBase = 128;
constexpr int kDisplayLostStatus = 1;
// What a way out that ends in abort() leaves for a second signal to end with.
constexpr int kAbortStatus = kSignalStatusBase + SIGABRT;
// Written into the pipe instead of a signal number when the display is lost on another thread.
constexpr unsigned char kDisplayLostByte = 0;

// The window system's words for a broken display connection (two forms).
constexpr std::string_view kDisplayBrokeWarning = "The X11 connection broke";
constexpr char kDisplayLostReason[] = "the connection to the display was lost";

// The status of the way out taken first; 0 while none is. The signal handler claims it.
std::atomic<int> taken_status{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
std::atomic<bool> running{false};

int pipe_read_fd = -1;
int pipe_write_fd = -1;

WayOutHandler program_handler;
std::vector<const std::function<void()>*> steps;
QtMessageHandler previous_message_handler = nullptr;
Qt::HANDLE window_thread = nullptr;

// Only what is safe in a signal handler: an atomic, write and _exit.
void OnSignal(int signal_number) {
  int expected = 0;
  if (!taken_status.compare_exchange_strong(expected, kSignalStatusBase + signal_number)) {
    _exit(expected);
  }
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  [[maybe_unused]] const ssize_t written = ::write(pipe_write_fd, &byte, 1);
  errno = saved_errno;
}

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "a signal";
  }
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
  // A terminal that has gone must not end the way out half-way through a line on it.
  ::signal(SIGPIPE, SIG_IGN);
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
  WithdrawAllWindows();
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
    got = ::read(pipe_read_fd, &byte, 1);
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
      // Only the window thread may touch the programmer; it will see the pipe (a fatal message
      // here takes its own course).
      if (display_lost) {
        [[maybe_unused]] const ssize_t written = ::write(pipe_write_fd, &kDisplayLostByte, 1);
      }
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
  int expected = 0;
  taken_status.compare_exchange_strong(expected, kDisplayLostStatus);
  RunWayOut({WayOutCause::kExitCalled, 0, expected != 0 ? expected : kDisplayLostStatus,
             "the program was ended from inside a library"});
}

}  // namespace

void WatchWaysOut() {
  if (window_thread != nullptr || QCoreApplication::instance() == nullptr) return;
  window_thread = QThread::currentThreadId();

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    pipe_read_fd = fds[0];
    pipe_write_fd = fds[1];
    auto* notifier =
        new QSocketNotifier(pipe_read_fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { ReadWakeUp(); });

    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // One signal at a time on a thread: the second one sees the first one's claim.
    for (const int signal_number : kWatchedSignals) sigaddset(&action.sa_mask, signal_number);
    for (const int signal_number : kWatchedSignals) ::sigaction(signal_number, &action, nullptr);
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
  return running ? 0 : taken_status.load();
}

void TakeWayOut(WayOut way_out) {
  // A way out inside the way out (a fatal error in the handler): nothing more is tried.
  if (running) EndProcess(way_out);
  // The first way out's status stands; a fatal error still ends in abort().
  const int claim = way_out.cause == WayOutCause::kFatalError ? kAbortStatus : way_out.exit_status;
  int expected = 0;
  if (!taken_status.compare_exchange_strong(expected, claim) &&
      way_out.cause != WayOutCause::kSignal) {
    way_out.exit_status = expected;
  }
  RunWayOut(way_out);
  EndProcess(way_out);
}

}  // namespace win
