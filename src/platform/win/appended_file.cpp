// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/appended_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win/regular_file.h"

namespace win {

// Creates the directories above a path, and appends data to a file with a single write, both
// reporting failure as an errno value. The append makes no directories itself, so a caller makes
// them first.
int MakePrivateParents(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

int AppendWhole(const std::string& path, std::string_view data) {
  IgnoreFileSizeSignal();
  const int fd = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd < 0) return -fd;
  int error = 0;
  // A short write is reported, not continued: the rest could land behind another program's piece
  // and split the line.
  const ssize_t written = ::write(fd, data.data(), data.size());
  if (written < 0)
    error = errno;
  else if (static_cast<std::size_t>(written) != data.size())
    error = ENOSPC;
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

bool StandardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace win
