#include "platform/win/start_claim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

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

bool StartClaim::Take() {
  if (held()) return true;
  const WindowRegistryPlaces places = CurrentWindowRegistryPlaces();
  const std::string directory = places.directory.value_or(DefaultWindowRegistryDirectory());
  if (directory.empty()) return true;
  const std::string path = StartClaimPath(directory, WindowRegistryDesktop());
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
  return true;
}

void StartClaim::Release() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace win
