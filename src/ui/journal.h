// SPDX-License-Identifier: GPL-3.0-or-later
// The results journal: one line of JSON (a CheckRecord) for every completed or cancelled test
// of the panel and every check from the command line, so that a run outlives its message box.
//
// It lives at $XDG_STATE_HOME/quandelscope/journal.jsonl, or ~/.local/state/quandelscope/
// journal.jsonl where XDG_STATE_HOME is not set (or not an absolute path, as the XDG rules
// say). A line is appended after a run, never during one, with a single write to a file
// opened for appending, so that two programs writing at once never mix their lines. The
// journal is bounded: a line that would take it beyond its limit first moves it aside to
// journal.jsonl.1 (replacing the one before), and a new journal starts.
//
// A journal that cannot be written is said once per process on standard error; it never stops
// a test and never shows a box.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "checks/check_record.h"

namespace checks {

inline constexpr std::size_t kJournalLimitBytes = 1024 * 1024;
inline constexpr char kJournalFileName[] = "journal.jsonl";

// Where the journal is, from the environment; "" when neither XDG_STATE_HOME nor HOME says.
std::string DefaultJournalPath();

class Journal {
 public:
  // `errors` takes the one line about a journal that cannot be written, prefixed by
  // `program` ("quandelscope: ...").
  Journal(std::string path, std::string program, std::size_t limit_bytes = kJournalLimitBytes);

  const std::string& path() const { return path_; }
  // The journal moved aside at its limit.
  std::string old_path() const { return path_ + ".1"; }

  // Appends the record as one line. False when it could not be written (said on `errors` the
  // first time in this process).
  bool Append(const CheckRecord& record, std::ostream& errors);
  bool AppendLine(std::string_view json, std::ostream& errors);

  // The last `count` records, oldest first, from the old journal and the current one; lines
  // that are no records are passed over.
  std::vector<RecordSummary> Last(std::size_t count) const;

 private:
  std::string path_;
  std::string program_;
  std::size_t limit_bytes_;
};

// The records as the table `--journal` prints, lines ending in "\n".
std::string JournalTable(const std::vector<RecordSummary>& records);

// For tests: forget that a failure was said, so that the next one is said again.
void ForgetJournalFailureForTest();

}  // namespace checks
