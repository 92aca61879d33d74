// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace win {
namespace {

// Opens files by path and gives back a descriptor or stream only for a regular file.
// OpenRegularFile checks the type by name and again on the open descriptor, and returns failures
// as negative errno values; the append variant turns these into errno and a null stream, after
// making sure that the file size signal cannot end the process.
int NotRegular(mode_t mode) {
  return S_ISDIR(mode) ? -EISDIR : -EINVAL;
}

}  // namespace

int OpenRegularFile(const std::string& path, int flags, mode_t mode) {
  // Looked at first, so that a device is not even opened (opening some has effects of its
  // own); the check after the open closes the gap between the two.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return NotRegular(info.st_mode);

  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -errno;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    // A regular mode here means that fstat itself failed, hence -EIO.
    const int refused = S_ISREG(info.st_mode) ? -EIO : NotRegular(info.st_mode);
    ::close(fd);
    return refused;
  }
  const int status = ::fcntl(fd, F_GETFL);
  // Only O_NONBLOCK is cleared, so the caller's O_APPEND stays in force.
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int error = -errno;
    ::close(fd);
    return error;
  }
  return fd;
}

std::FILE* OpenRegularFileForAppend(const std::string& path) {
  IgnoreFileSizeSignal();
  const int fd = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT);
  if (fd < 0) {
    errno = -fd;
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "a");
  if (file == nullptr) {
    // Saved because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

void IgnoreFileSizeSignal() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) != 0) return;
  // With SA_SIGINFO set the handler is in sa_sigaction, so sa_handler says nothing.
  if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
  }
}

}  // namespace win
