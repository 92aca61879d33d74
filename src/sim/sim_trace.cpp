// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/sim_trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <sys/file.h>

#include "platform/win/regular_file.h"

namespace sim {

// Returns the length of the text in buffer without its terminating zero. A line that does not fit
// is cut, and the result is then size - 1.
std::size_t FormatTraceLine(const TraceEvent& event, char* buffer, std::size_t size) {
  const auto name_length = static_cast<int>(event.name.size());
  const char* name = event.name.data();
  const std::uint64_t t = event.time_ns;
  int n = 0;
  switch (event.kind) {
    case TraceKind::kReg:
      n = std::snprintf(buffer, size, "%" PRIu64 " reg %d 0x%02X", t, event.number,
                        static_cast<unsigned>(event.value & 0xFF));
      break;
    case TraceKind::kLine:
      n = std::snprintf(buffer, size, "%" PRIu64 " line %.*s %d", t, name_length, name,
                        event.value != 0 ? 1 : 0);
      break;
    case TraceKind::kRelay:
      n = std::snprintf(buffer, size, "%" PRIu64 " relay %.*s %d %s", t, name_length, name,
                        event.number, event.value != 0 ? "on" : "off");
      break;
    // The value is in hundredths: 1205 prints as 12.05, the %02d keeping the zero.
    case TraceKind::kSupply:
      n = std::snprintf(buffer, size, "%" PRIu64 " supply %.*s %d.%02d", t, name_length, name,
                        event.value / 100, event.value % 100);
      break;
    case TraceKind::kFault:
      n = std::snprintf(buffer, size, "%" PRIu64 " fault %.*s %s", t, name_length, name,
                        event.text.c_str());
      break;
  }
  // snprintf returns the length it wanted, not what it stored, so the result must be capped before
  // a caller uses it as a count.
  if (n < 0 || size == 0) return 0;
  return static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1;
}

std::string FormatTraceLine(const TraceEvent& event) {
  char buffer[kTraceLineMax];
  const std::size_t n = FormatTraceLine(event, buffer, sizeof buffer);
  return std::string(buffer, n);
}

// Closes the previous file first and allows one new error report. On failure no file stays open
// and open_error_ holds the reason.
bool TraceFile::Open(const std::string& path) {
  Close();
  path_ = path;
  reported_ = false;
  open_error_.clear();
  file_.reset(win::OpenRegularFileForAppend(path));
  if (!file_) {
    open_error_ = errno == EINVAL ? "not a regular file" : std::strerror(errno);
    return false;
  }
  int locked = -1;
  do {
    // LOCK_NB makes a lock held elsewhere fail at once instead of blocking; only an interrupting
    // signal leads to a retry.
    locked = ::flock(::fileno(file_.get()), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // errno is read before reset, since closing may change it.
    open_error_ = errno == EWOULDBLOCK ? "in use by another simulator" : std::strerror(errno);
    file_.reset();
    return false;
  }
  return true;
}

void TraceFile::Close() {
  if (!file_) return;
  // Flushed explicitly so that a failure can be reported, and before reset, because Check still
  // uses the stream.
  const bool written = std::fflush(file_.get()) == 0;
  Check(written);
  file_.reset();
}

void TraceFile::Append(const char* line, std::size_t size) {
  if (!file_) return;
  // This path takes no stream lock and reports no errors.
  if (emergency_) {
    ::fwrite_unlocked(line, 1, size, file_.get());
    return;
  }
  // A short count is a failure too.
  Check(std::fwrite(line, 1, size, file_.get()) == size);
}

void TraceFile::Flush() {
  if (!file_) return;
  if (emergency_) {
    ::fflush_unlocked(file_.get());
    return;
  }
  Check(std::fflush(file_.get()) == 0);
}

void TraceFile::Check(bool written) {
  if (written) return;
  // Saved first, as later calls may overwrite errno.
  const int error = errno;
  // The stream keeps its error; cleared, the next write is tried afresh.
  std::clearerr(file_.get());
  // One message per opened file, however many writes fail.
  if (reported_) return;
  reported_ = true;
  *errors_ << "Trace file " << path_ << " cannot be written (" << std::strerror(error)
           << "); trace lines are lost\n"
           << std::flush;
}

}  // namespace sim
