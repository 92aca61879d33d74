// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/start_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/win/window_registry.h"

namespace win {

std::string StartClaimPath(const std::string& registry_directory, const std::string& desktop) {
  std::string name;
  for (const char c : desktop) {
    const bool plain =
        std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '-';
    name += plain ? c : '_';
  }
  return registry_directory + ".start-" + name;
}

namespace {

// The claim file of this process's desktop, "" when there is no registry directory.
std::string ClaimPath() {
  const WindowRegistryPlaces places = CurrentWindowRegistryPlaces();
  const std::string directory = places.directory.value_or(DefaultWindowRegistryDirectory());
  return directory.empty() ? std::string() : StartClaimPath(directory, WindowRegistryDesktop());
}

}  // namespace

bool StartClaim::Take() {
  if (held()) return true;
  const std::string path = ClaimPath();
  if (path.empty()) return true;
  // Never through a link, and only a regular file of this user's: the fallback directory's
  // parent is the shared /tmp.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return true;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    ::close(fd);
    return true;
  }
  int locked = -1;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return !busy;
  }
  fd_ = fd;
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd_, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd_, pid.data(), pid.size(), 0);
  }
  return true;
}

pid_t StartClaim::Holder() {
  const std::string path = ClaimPath();
  if (path.empty()) return 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[24] = {};
  const ssize_t got = ::read(fd, text, sizeof text - 1);
  // Held now: a claim that nobody holds names a process that is over.
  const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
  ::close(fd);
  if (got <= 0 || free) return 0;
  const long pid = std::strtol(text, nullptr, 10);
  return pid > 0 ? static_cast<pid_t>(pid) : 0;
}

void StartClaim::Release() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace win
