// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated programmer's trace: one event per change on the box's lines, stamped with the
// virtual time.
//
// Written one event per line, fields separated by single spaces, the virtual time in
// nanoseconds first:
//
//   <ns> reg <register> 0x<value>        every completed transfer, register in decimal, value
//                                        as two upper-case hexadecimal digits
//   <ns> line <name> <0|1>               a socket line changed its level (A0-A19, D0-D7, CE, OE)
//   <ns> relay <VCC|VPP> <pin> <on|off>  a supply relay switched
//   <ns> supply <VCC|VPP> <volts>        the DAC latched, volts with two decimals (both supplies
//                                        at every latch)
//   <ns> fault <key> <value>             a fault was switched; key and value as in the
//                                        simulator's settings file
//
// The events of one completed transfer all carry its completion time, the `reg` event first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

namespace sim {

enum class TraceKind : std::uint8_t { kReg, kLine, kRelay, kSupply, kFault };

struct TraceEvent {
  std::uint64_t time_ns = 0;
  TraceKind kind = TraceKind::kReg;
  std::string_view name;  // socket line, "VCC" or "VPP", or the fault key
  int number = 0;         // register number (reg) or socket pin (relay)
  int value = 0;          // byte (reg), level (line), 1 = on (relay), hundredths of a volt (supply)
  std::string text;       // the fault's new value, as the settings file writes it
};

// Longest line FormatTraceLine can produce, with its NUL.
inline constexpr std::size_t kTraceLineMax = 128;

// Writes the event's line (without a line end) into `buffer`; returns its length.
std::size_t FormatTraceLine(const TraceEvent& event, char* buffer, std::size_t size);
std::string FormatTraceLine(const TraceEvent& event);

// The file the trace is appended to. Only a regular file is taken (a FIFO, a device such as
// /dev/full, or a directory is refused at the open, which never waits), by its path as given,
// however long. A write that fails (a full disk, a file size limit) is reported once on the
// error stream, with the path and the reason; the box runs on and later lines are tried again.
//
// One simulator per trace: the file is held with an exclusive lock (flock) for as long as it is
// open, so a second simulator started on the same file is refused it (it writes no trace and
// says so), and the time stamps of one file never run backwards. The kernel drops the lock
// when its holder ends, however it ends.
class TraceFile {
 public:
  explicit TraceFile(std::ostream& errors = std::cerr) : errors_(&errors) {}
  ~TraceFile() { Close(); }
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // Appends from now on to `path`, closing any file opened before. False when it cannot be
  // opened; there is no file then, and open_error() says why.
  bool Open(const std::string& path);
  void Close();
  bool is_open() const { return file_ != nullptr; }
  // Why the last Open failed: "in use by another simulator", or the system's words
  // ("Permission denied", "Is a directory").
  const std::string& open_error() const { return open_error_; }

  void Append(const char* line, std::size_t size);
  void Flush();

  // From now on the file is written and flushed without taking the stream's lock and without
  // reporting failures: for the emergency switch-off of a crashed process, whose lock may be
  // held by the very code that crashed.
  void EnterEmergency() { emergency_ = true; }

 private:
  void Check(bool written);

  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
  std::string path_;
  std::string open_error_;
  std::ostream* errors_;
  bool reported_ = false;
  bool emergency_ = false;
};

}  // namespace sim
