// SPDX-License-Identifier: GPL-3.0-or-later
// One run of the checks as it is kept: what `--check` prints and writes with `--json`, and
// the line every check and every test of the panel appends to the results journal. The JSON
// form is documented in docs/check.md (schema "quandelscope-check", version 1).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "checks/report.h"

namespace checks {

inline constexpr char kRecordSchema[] = "quandelscope-check";
inline constexpr int kRecordVersion = 1;

// How a whole run ended.
enum class RunOutcome {
  kPassed,        // every test ran to the end, nothing wrong
  kFailed,        // a fault was found
  kNoProgrammer,  // the search found no programmer
  kPortUnusable,  // the port could not be used, or a sibling program is busy with the box
  kCancelled,     // stopped by the user or a signal
};
const char* RunOutcomeName(RunOutcome outcome);

// One test of a run: the engine's record, what the program said meanwhile (the panel's German
// messages, as they stand), and whether it ran at all.
struct CheckedTest {
  TestRecord record;
  std::vector<std::string> messages;
  bool ran = true;
};

// "passed", "failed", "error" (the programmer stopped answering), "cancelled", "not-run".
std::string TestOutcomeName(const CheckedTest& test);

// The name of a finding's kind in the record: "stuck-at-0", "bridged", ...
const char* FindingKindName(FindingKind kind);
const char* AlsoFitsName(AlsoFits also);

struct CheckRecord {
  std::string source = "check";  // "check" (the command line) or "panel"
  std::string time;              // UTC, ISO 8601: "2026-12-25T09:40:05Z"
  std::string program;           // "quandelscope" or "quandelscope-sim"
  std::string program_version;   // "V2.34"
  std::uint16_t port_base = 0;
  std::string backend;  // "ppdev", "direct-io", "simulator", "none"
  std::uint32_t time_out = 0;
  std::int32_t time_base_korr = 0;
  RunOutcome outcome = RunOutcome::kPassed;
  int exit_status = 0;  // what `--check` ended with; 0 for the panel
  std::string reason;   // why the run ended early, in English; "" when it did not
  std::vector<CheckedTest> tests;

  std::size_t FindingCount() const;
};

// The current time in the record's form.
std::string UtcNow();

// The record as one line of JSON, without a line end.
std::string RecordJson(const CheckRecord& record);

// What the journal table needs of a record read back: the run and its tests' names,
// outcomes, counts and number of findings.
struct RecordSummary {
  std::string source, time, program, outcome;
  std::uint16_t port_base = 0;
  struct Test {
    std::string name, outcome;
    std::uint64_t sent = 0, errors = 0;
  };
  std::vector<Test> tests;
  std::size_t findings = 0;
};
// nullopt when the line is no record.
std::optional<RecordSummary> SummaryFromJson(const std::string& line);

}  // namespace checks
