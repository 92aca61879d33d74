// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh temporary directory per test, made the working directory for the test's life, and the
// few file helpers the settings tests share.
#pragma once

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "scoped_working_directory.h"

// The settings tests' working directory.
class ScratchDirectory : public ScopedWorkingDirectory {
 public:
  ScratchDirectory() : ScopedWorkingDirectory("qs-settings") {}
};

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::optional<std::string> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Names in `directory`, for checking that a failed write left no temporary file behind.
inline std::vector<std::string> DirectoryEntries(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// How a run of `body` as a user other than root ended.
enum class UserRun { kBodyTrue, kBodyFalse, kNotPossible };

// Runs `body` as an ordinary user: as it is when the tests do not run as root, else in a child
// process that has given up root (user nobody) and reports through its exit code. `can_read`
// runs first as that user and tells whether the test's files are visible there.
inline UserRun RunAsOrdinaryUser(const std::function<bool()>& can_read,
                                 const std::function<bool()>& body) {
  if (::geteuid() != 0) {
    if (!can_read()) return UserRun::kNotPossible;
    return body() ? UserRun::kBodyTrue : UserRun::kBodyFalse;
  }
  constexpr int kExitTrue = 0, kExitFalse = 1, kExitNotPossible = 2;
  const pid_t child = ::fork();
  if (child < 0) return UserRun::kNotPossible;
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ||
        ::geteuid() == 0 || !can_read()) {
      ::_exit(kExitNotPossible);
    }
    ::_exit(body() ? kExitTrue : kExitFalse);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return UserRun::kNotPossible;
  switch (WEXITSTATUS(status)) {
    case kExitTrue:
      return UserRun::kBodyTrue;
    case kExitFalse:
      return UserRun::kBodyFalse;
    default:
      return UserRun::kNotPossible;
  }
}

// How a run of `body` without the right to write a directory ended.
using ReadOnlyRun = UserRun;

// Runs `body` while `directory` cannot be written: as an ordinary user (RunAsOrdinaryUser),
// since root writes any directory whatever its mode says.
inline ReadOnlyRun RunWithReadOnlyDirectory(const std::filesystem::path& directory,
                                            const std::function<bool()>& can_read,
                                            const std::function<bool()>& body) {
  namespace fs = std::filesystem;
  fs::permissions(directory, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read |
                                 fs::perms::others_exec);
  return RunAsOrdinaryUser(can_read, body);
}

// A process id that belonged to a process which has ended (and been reaped).
inline pid_t EndedProcessId() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// While it lives, no file of this process may grow beyond `bytes`: the next write past that
// fails as on a full disk. Root is held to it as well. The signal that would end the process
// is ignored so that the write returns its error instead.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = SIG_DFL;
};
