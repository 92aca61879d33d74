// SPDX-License-Identifier: GPL-3.0-or-later
#include "child_process.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

// Forks and executes a program, returns its output line by line and collects its exit code. The
// constructor leaves a pid and the read end of a pipe; ReadLine draws on the pipe, while Kill and
// Stop send signals and then go through Wait or WaitFor. Reaping the child sets the pid back to
// -1, which running() reads as "nothing to wait for", so a reaped pid is not signalled or waited
// for again. The free functions prepare environments and paths, and start an X server on top of
// the class.
extern char** environ;

namespace registry_test {
namespace {

// Same convention as a shell: exit(3) gives 3, death by SIGKILL (9) gives 128 + 9 = 137.
int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// The result points into `strings`, which must outlive it unchanged. execve finds the end of argv
// and envp by the closing nullptr.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const Options& options) {
  // Everything the child needs is built before the fork: after it only async-signal-safe calls.
  std::vector<std::string> arguments = options.arguments;
  std::vector<std::string> environment = options.environment;
  std::vector<char*> argv = PointersTo(arguments);
  std::vector<char*> envp = PointersTo(environment);
  const char* directory = options.directory.empty() ? nullptr : options.directory.c_str();
  const char* stderr_file = options.stderr_file.empty() ? nullptr : options.stderr_file.c_str();
  int output[2] = {-1, -1};
  // Returning here leaves pid_ and stdout_fd_ at -1. O_CLOEXEC closes both pipe ends at execve,
  // but the copy that dup2 makes on standard output does not inherit the flag.
  if (arguments.empty() || ::pipe2(output, O_CLOEXEC) != 0) return;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A test that dies must not leave its helpers behind.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after the prctl call. One that died between
    // fork and prctl shows up here as a changed parent pid.
    if (::getppid() != parent) ::_exit(127);
    if (directory != nullptr && ::chdir(directory) != 0) ::_exit(127);
    if (options.no_priority_raise) {
      // Run by root, as in CI, a request for a higher priority would be granted; without the
      // capability and with no headroom in the limits it is refused, as wherever the system
      // grants less.
      ::prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
      const rlimit no_raise{0, 0};
      ::setrlimit(RLIMIT_RTPRIO, &no_raise);
      ::setrlimit(RLIMIT_NICE, &no_raise);
    }
    const int null_fd =
        options.silence_stdout || options.silence_stderr ? ::open("/dev/null", O_WRONLY) : -1;
    ::dup2(options.silence_stdout && null_fd >= 0 ? null_fd : output[1], STDOUT_FILENO);
    if (options.silence_stderr && null_fd >= 0) ::dup2(null_fd, STDERR_FILENO);
    // Comes after the silencing, so the file wins when both are asked for.
    if (stderr_file != nullptr) {
      const int error_fd = ::open(stderr_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (error_fd < 0 || ::dup2(error_fd, STDERR_FILENO) < 0) ::_exit(127);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(output[1]);
  // The parent's write end is closed by now; while it was open, ReadLine could never see the end
  // of the output.
  if (pid < 0) {
    ::close(output[0]);
    return;
  }
  pid_ = pid;
  stdout_fd_ = output[0];
}

ChildProcess::~ChildProcess() {
  if (running()) Kill(SIGKILL);
  if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

// Leaving -1 in `other` keeps its destructor from killing the child or closing the pipe that now
// belong here.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      ended_by_signal_(other.ended_by_signal_),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      pending_(std::move(other.pending_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this != &other) {
    // The child and pipe held so far are released first, since overwriting the members would lose
    // track of them.
    if (running()) Kill(SIGKILL);
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
    pid_ = std::exchange(other.pid_, -1);
    ended_by_signal_ = other.ended_by_signal_;
    stdout_fd_ = std::exchange(other.stdout_fd_, -1);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

std::string ChildProcess::ReadLine(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Buffered text is served before the pipe is touched: after one read of "a\nb\nc" the calls
    // give "a", then "b", and "c" waits for its newline.
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    // Recomputed each round, so neither interruptions nor output arriving in pieces extend the
    // deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (stdout_fd_ < 0 || left.count() <= 0) return "";
    pollfd readable{stdout_fd_, POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return "";
    char buffer[256];
    const ssize_t got = ::read(stdout_fd_, buffer, sizeof buffer);
    if (got <= 0) return "";
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

int ChildProcess::CodeOf(int status) {
  ended_by_signal_ = WIFSIGNALED(status);
  return ExitCodeOf(status);
}

int ChildProcess::Wait() {
  if (!running()) return -1;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    // Only an interrupted wait is repeated; after another error there is no status to collect, so
    // the pid is given up.
    if (errno != EINTR) {
      pid_ = -1;
      return -1;
    }
  }
  pid_ = -1;
  return CodeOf(status);
}

int ChildProcess::Kill(int signal) {
  if (!running()) return -1;
  ::kill(pid_, signal);
  return Wait();
}

std::optional<int> ChildProcess::WaitFor(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (running()) {
    int status = 0;
    // WNOHANG gives 0 while the child runs. The deadline is checked after this call, so a timeout
    // of 0 still looks once.
    const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      pid_ = -1;
      return CodeOf(status);
    }
    if (ended < 0 && errno != EINTR) {
      pid_ = -1;
      return -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

void ChildProcess::Stop(int timeout_ms) {
  if (!running()) return;
  ::kill(pid_, SIGTERM);
  // Only an empty result means still running; a failed wait gives -1, which counts as ended.
  if (!WaitFor(timeout_ms)) Kill(SIGKILL);
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& drop,
                                         const std::vector<std::string>& add) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string item(*entry);
    bool dropped = false;
    for (const std::string& name : drop) {
      // The "=" is part of the comparison: dropping "PATH" removes "PATH=/bin" but keeps
      // "PATHEXT=x".
      dropped = dropped || item.compare(0, name.size() + 1, name + "=") == 0;
    }
    if (!dropped) environment.push_back(item);
  }
  environment.insert(environment.end(), add.begin(), add.end());
  return environment;
}

std::string FindInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // For "/a:/b" (size 5) the rounds cover 0-2 and 3-5, then start is 6 and the loop ends. The last
  // entry needs no colon, because a failed find is capped to the size.
  while (start <= directories.size()) {
    const std::size_t end = std::min(directories.find(':', start), directories.size());
    const std::string candidate = directories.substr(start, end - start) + "/" + program;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

std::string StartXvfb(const std::string& xvfb, const std::string& screen, int timeout_ms,
                      ChildProcess& server) {
  // -displayfd: the server takes a free display number and writes it to our pipe when it is
  // ready for clients.
  ChildProcess::Options options;
  // -noreset: an X server resets when its last client goes, and refuses the clients that come
  // while it does; a test's short-lived clients (a look at the windows, a program that has
  // ended) would make the next connection fail now and then.
  options.arguments = {xvfb,  "-displayfd", "1", "-noreset", "-nolisten",
                       "tcp", "-screen",    "0", screen};
  options.environment = EnvironmentWith({}, {});
  options.silence_stderr = true;
  server = ChildProcess(options);
  // When this times out, the server stays in `server` and is killed by its destructor at the
  // latest.
  const std::string number = server.ReadLine(timeout_ms);
  return number.empty() ? "" : ":" + number;
}

}  // namespace registry_test
