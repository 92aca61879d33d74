// SPDX-License-Identifier: GPL-3.0-or-later
// A child program started by a test: fork + exec, its standard output read through a pipe, and
// never outliving the test (it is killed with the test's process and by its destructor).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace registry_test {

class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> arguments;    // arguments[0] is the program's path
    std::vector<std::string> environment;  // "NAME=value" each
    std::string directory;                 // where the child starts; "": this process's directory
    bool silence_stdout = false;           // its output to /dev/null instead of the pipe
    bool silence_stderr = false;
    // Its standard error into this file (made afresh) instead of the test's; "": not.
    std::string stderr_file;
    // The child may not raise its scheduling priority, even when the test runs as root.
    bool no_priority_raise = false;
  };

  ChildProcess() = default;
  explicit ChildProcess(const Options& options);
  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The next line the child writes to standard output (without "\n"), or "" when it closes the
  // output or nothing came within `timeout_ms`.
  std::string ReadLine(int timeout_ms);

  // Waits for the child to end; its exit code, or 128 + signal, or -1 when none is running.
  int Wait();
  // True when the child that was waited for was ended by a signal rather than by its own exit
  // (both can give the same code: killed by SIGTERM, or exit(143)).
  bool ended_by_signal() const { return ended_by_signal_; }
  // The same within `timeout_ms`; nothing when the child is still running then (or none was).
  std::optional<int> WaitFor(int timeout_ms);
  // Sends `signal` and waits for the child to end.
  int Kill(int signal);
  // Asks the child to end with SIGTERM, and kills it when it has not ended within `timeout_ms`.
  void Stop(int timeout_ms);

 private:
  int CodeOf(int status);

  pid_t pid_ = -1;
  bool ended_by_signal_ = false;
  int stdout_fd_ = -1;
  std::string pending_;
};

// The environment of this process without the variables named in `drop`, plus `add`.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& drop,
                                         const std::vector<std::string>& add);

// The full path of `program` found through $PATH, or "" when it is not installed.
std::string FindInPath(const std::string& program);

// Starts the X server `xvfb` (its path) as `server`, on a display number it picks itself, with
// one screen of `screen` ("1024x768x24"). Returns the display (":N") once the server takes
// clients, or "" when it did not come up within `timeout_ms`.
std::string StartXvfb(const std::string& xvfb, const std::string& screen, int timeout_ms,
                      ChildProcess& server);

}  // namespace registry_test
