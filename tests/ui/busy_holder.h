// Windows of another process, for the start-up and busy-window tests: the registry tests'
// holder program publishes titles into a runtime directory of the test's own, and this
// process looks there (and nowhere else) for the length of a scope.
//
//   OtherProcessWindows others;          // a fresh directory, installed as the registry's
//   others.Hold({"QuelvaronDevil"});     // returns once the window exists
//   ...
//   others.Release();                    // the other program ends; its window is gone
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/window_registry.h"

extern char** environ;

class OtherProcessWindows {
 public:
  static constexpr int kReadyTimeout_ms = 10000;

  OtherProcessWindows() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qs-others-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    runtime_ = pattern;
    places_ = std::make_unique<win::ScopedWindowRegistryPlaces>(
        win::WindowRegistryPlaces{(runtime_ / "quandelscope-windows").string(), std::string()});
  }
  ~OtherProcessWindows() {
    Release();
    places_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
  }
  OtherProcessWindows(const OtherProcessWindows&) = delete;
  OtherProcessWindows& operator=(const OtherProcessWindows&) = delete;

  // True when the holder program was built (it comes with the registry tests).
  static bool Available() {
#ifdef REGISTRY_WINDOW_HOLDER
    return true;
#else
    return false;
#endif
  }

  // Starts another program that shows windows with these titles; returns when they exist.
  // Fails the test (and returns false) when the program does not come up.
  bool Hold(const std::vector<std::string>& titles) {
#ifdef REGISTRY_WINDOW_HOLDER
    Release();
    std::vector<std::string> arguments{REGISTRY_WINDOW_HOLDER, "hold"};
    arguments.insert(arguments.end(), titles.begin(), titles.end());
    // The holder finds the directory as every program does: under XDG_RUNTIME_DIR. It must
    // not meet the session's display.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string item(*entry);
      if (item.rfind("XDG_RUNTIME_DIR=", 0) != 0 && item.rfind("DISPLAY=", 0) != 0)
        environment.push_back(item);
    }
    environment.push_back("XDG_RUNTIME_DIR=" + runtime_.string());
    std::vector<char*> argv = Pointers(arguments);
    std::vector<char*> envp = Pointers(environment);

    int output[2] = {-1, -1};
    if (::pipe2(output, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "no pipe for the holder";
      return false;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Only async-signal-safe calls here. A test that dies takes the holder with it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(127);
      ::dup2(output[1], STDOUT_FILENO);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(output[1]);
    if (pid < 0) {
      ::close(output[0]);
      ADD_FAILURE() << "the holder could not be started";
      return false;
    }
    pid_ = pid;
    const bool ready = ReadReady(output[0]);
    ::close(output[0]);
    if (!ready) {
      ADD_FAILURE() << "the holder did not put up its windows";
      Release();
    }
    return ready;
#else
    static_cast<void>(titles);
    ADD_FAILURE() << "the holder program was not built";
    return false;
#endif
  }

  // Ends the other program; its windows go with it.
  void Release() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }

 private:
  static std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
  }

  static bool ReadReady(int fd) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadyTimeout_ms);
    std::string got;
    while (got.find("ready\n") == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd readable{fd, POLLIN, 0};
      const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char buffer[64];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return false;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  std::filesystem::path runtime_;
  std::unique_ptr<win::ScopedWindowRegistryPlaces> places_;
  pid_t pid_ = -1;
};
