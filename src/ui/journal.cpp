// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/journal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>

#include "platform/win/appended_file.h"

namespace checks {
namespace {

// One flag for the whole process, shared by every Journal object: after the first failed write,
// later failures stay silent even for a different path.
bool failure_said = false;

// A file that cannot be opened gives an empty list, because the first getline fails at once. Last
// counts on that when no journal was ever moved aside.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Pads but never cuts: "0x378" in a 7 wide column gets two blanks, while a text of 7 or more
// characters comes back unchanged and pushes the rest of its row to the right.
std::string Cell(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

std::string DefaultJournalPath() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string base;
  // An empty or relative value counts as not set, so HOME decides; with HOME=/home/u the base
  // becomes /home/u/.local/state.
  if (state && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return "";
    base = std::string(home) + "/.local/state";
  }
  return base + "/quandelscope/" + kJournalFileName;
}

Journal::Journal(std::string path, std::string program, std::size_t limit_bytes)
    : path_(std::move(path)), program_(std::move(program)), limit_bytes_(limit_bytes) {}

bool Journal::Append(const CheckRecord& record, std::ostream& errors) {
  return AppendLine(RecordJson(record), errors);
}

// `json` must hold no line break, since Lines splits the file at each one.
bool Journal::AppendLine(std::string_view json, std::ostream& errors) {
  const std::string line = std::string(json) + "\n";
  // Private to the user, as the XDG rules ask of the state directory.
  int error = path_.empty() ? ENOENT : win::MakePrivateParents(path_);
  if (error == 0) {
    std::error_code size_error;
    const auto size = std::filesystem::file_size(path_, size_error);
    // The size error is tested first: without a journal yet, `size` is no real length. The limit
    // itself may be reached: with a limit of 100 and 90 bytes in the file, a line of 10 bytes
    // stays and one of 11 moves the file. An empty file is never moved, so a line longer than the
    // limit is still written.
    if (!size_error && size > 0 && size + line.size() > limit_bytes_) {
      // At its limit: the journal moves aside, replacing the old one.
      std::error_code moved;
      std::filesystem::rename(path_, old_path(), moved);
      // A failed move counts as a failed write: the line is dropped rather than let the journal
      // grow beyond its limit.
      if (moved) error = moved.value();
    }
  }
  // One write: appended whole, never interleaved with another program's line.
  if (error == 0) error = win::AppendWhole(path_, line);
  if (error == 0) return true;
  if (!failure_said) {
    failure_said = true;
    errors << program_ << ": the results journal "
           << (path_.empty() ? std::string("(no XDG_STATE_HOME or HOME)") : path_)
           << " cannot be written (" << std::strerror(error) << "); the run goes on without it\n";
    errors.flush();
  }
  return false;
}

std::vector<RecordSummary> Journal::Last(std::size_t count) const {
  std::vector<std::string> lines = Lines(path_);
  // The old journal is read only when the current one has fewer than `count` lines. Its lines go
  // in front, which keeps the whole list in order of age.
  if (lines.size() < count) {
    std::vector<std::string> older = Lines(old_path());
    older.insert(older.end(), lines.begin(), lines.end());
    lines = std::move(older);
  }
  std::vector<RecordSummary> records;
  // Walks from the newest line back and inserts in front, so the result ends up oldest first. With
  // `count` 2 and the lines A, B, broken, C, it takes C, passes over the broken line, takes B and
  // returns B, C.
  for (auto it = lines.rbegin(); it != lines.rend() && records.size() < count; ++it)
    if (auto r = SummaryFromJson(*it)) records.insert(records.begin(), std::move(*r));
  return records;
}

std::string JournalTable(const std::vector<RecordSummary>& records) {
  if (records.empty()) return "The results journal is empty.\n";
  std::string out = Cell("Time (UTC)", 21) + Cell("From", 7) + Cell("Program", 17) +
                    Cell("Port", 7) + Cell("Outcome", 27) + "Tests\n";
  for (const RecordSummary& r : records) {
    std::string tests;
    for (const RecordSummary::Test& t : r.tests) {
      if (!tests.empty()) tests += ", ";
      tests += t.name + " " + t.outcome;
      if (t.errors != 0) tests += " (" + std::to_string(t.errors) + " errors)";
    }
    std::string outcome = r.outcome;
    if (r.findings != 0)
      outcome += ", " + std::to_string(r.findings) + (r.findings == 1 ? " finding" : " findings");
    char port[8];
    std::snprintf(port, sizeof port, "0x%X", static_cast<unsigned>(r.port_base));
    std::string time = r.time;
    // Only a time of exactly 20 characters is reshaped: characters 0 to 9 and 11 to 18 are kept
    // with a blank between them, 19 in all, which fits the column of 21. Any other length is
    // printed as it stands.
    if (time.size() == 20) time = time.substr(0, 10) + " " + time.substr(11, 8);
    out += Cell(time, 21) + Cell(r.source, 7) + Cell(r.program, 17) + Cell(port, 7) +
           Cell(outcome, 27) + tests + "\n";
  }
  return out;
}

void ForgetJournalFailureForTest() {
  failure_said = false;
}

}  // namespace checks
