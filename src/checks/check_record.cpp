// SPDX-License-Identifier: GPL-3.0-or-later
#include "checks/check_record.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "checks/finding_text.h"
#include "checks/json.h"

namespace checks {
namespace {

// Upper-case digits without padding, so 0x378 gives "0x378" and 0 gives "0x0". The longest result,
// "0xFFFF", needs 7 bytes with its terminator and fits the buffer. SummaryFromJson reads this form
// back.
std::string Hex(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

// A pin, or null where there is none.
void Pin(JsonWriter& w, const char* key, int pin) {
  // The key is written in both cases, so a reader finds it even for a finding that has no pin; 0
  // is the mark for none.
  w.Key(key);
  if (pin != 0)
    w.Number(std::int64_t{pin});
  else
    w.Null();
}

// Writes one complete object into the array the caller has open. The test's name goes into each
// finding because the findings of all tests share one flat list, where nothing else ties a finding
// to its test.
void FindingJson(JsonWriter& w, const Finding& f, const std::string& test) {
  w.BeginObject();
  w.Key("test").String(test);
  w.Key("kind").String(FindingKindName(f.kind));
  w.Key("line").String(f.line);
  Pin(w, "socket_pin", f.socket_pin);
  w.Key("signal").String(f.signal);
  Pin(w, "db25_pin", f.db25_pin);
  // Only a finding that names a second line, such as a swapped or bridged pair, gets this object.
  // Otherwise the key is left out, not written as null.
  if (!f.other_line.empty()) {
    w.Key("other").BeginObject();
    w.Key("line").String(f.other_line);
    Pin(w, "socket_pin", f.other_socket_pin);
    w.Key("signal").String(f.other_signal);
    Pin(w, "db25_pin", f.other_db25_pin);
    w.EndObject();
  }
  // Filled when one read-back line spoils two data bits. Like "other", the key is absent when
  // there is nothing to list.
  if (!f.spoiled_lines.empty()) {
    w.Key("spoiled_lines").BeginArray();
    for (const std::string& line : f.spoiled_lines) w.String(line);
    w.EndArray();
  }
  w.Key("evidence").BeginObject();
  w.Key("samples").Number(std::int64_t{f.samples});
  w.Key("errors").Number(std::int64_t{f.errors});
  // Among the data-bus findings only an intermittent line has its rate worked out; the others
  // carry the field's initial value.
  w.Key("rate").Number(f.rate, 6);
  w.Key("status").Number(std::int64_t{f.status});
  w.Key("sent").Number(std::int64_t{f.sent});
  w.Key("read").Number(std::int64_t{f.read});
  w.EndObject();
  // Unlike the two optional keys above, this array is written even when it is empty.
  w.Key("also_fits").BeginArray();
  for (const AlsoFits a : f.also) w.String(AlsoFitsName(a));
  w.EndArray();
  w.Key("text").String(Describe(f, Language::kEnglish));
  w.EndObject();
}

}  // namespace

const char* RunOutcomeName(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kPassed:
      return "passed";
    case RunOutcome::kFailed:
      return "failed";
    case RunOutcome::kNoProgrammer:
      return "no-programmer";
    case RunOutcome::kPortUnusable:
      return "port-unusable";
    case RunOutcome::kCancelled:
      return "cancelled";
  }
  // A value outside the named outcomes lands here, so an unknown result reads as a failure and not
  // as a pass.
  return "failed";
}

// The order of the checks decides the name. A cable test cancelled after 500 clean bytes has no
// errors and so counts as passed, yet it must read "cancelled". A failed transfer also clears the
// passed flag, so the link result is looked at first to tell "error" from "failed".
std::string TestOutcomeName(const CheckedTest& test) {
  if (!test.ran) return "not-run";
  if (test.record.cancelled) return "cancelled";
  if (test.record.link_result != 0) return "error";
  return test.record.passed ? "passed" : "failed";
}

const char* FindingKindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::kStuckAt0:
      return "stuck-at-0";
    case FindingKind::kStuckAt1:
      return "stuck-at-1";
    case FindingKind::kSwapped:
      return "swapped";
    case FindingKind::kBridged:
      return "bridged";
    case FindingKind::kIntermittent:
      return "intermittent";
    case FindingKind::kReadBackStuckAt0:
      return "read-back-stuck-at-0";
    case FindingKind::kReadBackStuckAt1:
      return "read-back-stuck-at-1";
    case FindingKind::kBusConstant:
      return "bus-constant";
    case FindingKind::kNotAnswering:
      return "not-answering";
    case FindingKind::kCableUnplugged:
      return "cable-unplugged";
    case FindingKind::kSwitchedOff:
      return "switched-off";
    case FindingKind::k8255Refused:
      return "8255-refused";
    case FindingKind::kUnexplained:
      return "unexplained";
    // A kind without a case of its own shares the name of an unexplained finding, so the record
    // still holds a usable string.
    default:
      return "unexplained";
  }
}

const char* AlsoFitsName(AlsoFits also) {
  switch (also) {
    case AlsoFits::kCableDataLine:
      return "cable-data-line";
    case AlsoFits::kChipInSocket:
      return "chip-in-socket";
    case AlsoFits::kTwoSocketLines:
      return "two-socket-lines";
    case AlsoFits::kReadBackLine:
      return "read-back-line";
    case AlsoFits::kHandshakeLine:
      return "handshake-line";
    case AlsoFits::kRequestLine:
      return "request-line";
    case AlsoFits::kLinesNotDriven:
      return "lines-not-driven";
    default:
      // A cause newer than this list; docs/check.md and the schema name it "other".
      return "other";
  }
}

// Counts findings, not faulty lines: a constant bus is one finding although all eight data lines
// are affected.
std::size_t CheckRecord::FindingCount() const {
  std::size_t n = 0;
  for (const CheckedTest& t : tests) n += t.record.findings.size();
  return n;
}

std::string UtcNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  // The result goes into the local struct, not into the static buffer that plain gmtime shares
  // between callers.
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Builds the whole record as one text. The key names and nesting are a contract with
// SummaryFromJson, which looks them up by name, so a key renamed here must be renamed there too.
std::string RecordJson(const CheckRecord& r) {
  JsonWriter w;
  w.BeginObject();
  w.Key("schema").String(kRecordSchema);
  w.Key("version").Number(std::int64_t{kRecordVersion});
  w.Key("source").String(r.source);
  w.Key("time").String(r.time);
  w.Key("program").BeginObject();
  w.Key("name").String(r.program);
  w.Key("version").String(r.program_version);
  w.EndObject();
  w.Key("port").BeginObject();
  w.Key("base").String(Hex(r.port_base));
  w.Key("backend").String(r.backend);
  w.EndObject();
  w.Key("settings").BeginObject();
  // The same value as the port's "base" above; the summary reads only that one.
  w.Key("PortAdress").String(Hex(r.port_base));
  w.Key("TimeOut").Number(std::int64_t{r.time_out});
  w.Key("TimeBaseKorr").Number(std::int64_t{r.time_base_korr});
  w.EndObject();
  w.Key("outcome").String(RunOutcomeName(r.outcome));
  w.Key("exit_status").Number(std::int64_t{r.exit_status});
  w.Key("reason").String(r.reason);
  w.Key("tests").BeginArray();
  for (const CheckedTest& t : r.tests) {
    w.BeginObject();
    w.Key("name").String(t.record.name);
    w.Key("outcome").String(TestOutcomeName(t));
    w.Key("link_result").Number(std::int64_t{t.record.link_result});
    w.Key("sent").Number(std::int64_t{t.record.sent});
    w.Key("errors").Number(std::int64_t{t.record.errors});
    w.Key("seconds").Number(t.record.seconds, 3);
    w.Key("messages").BeginArray();
    for (const std::string& m : t.messages) w.String(m);
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
  // The findings of all tests in test order, after the tests and not inside them. The length of
  // this array equals FindingCount, and the summary takes its total from it.
  w.Key("findings").BeginArray();
  for (const CheckedTest& t : r.tests)
    for (const Finding& f : t.record.findings) FindingJson(w, f, t.record.name);
  w.EndArray();
  w.EndObject();
  return w.text();
}

// Reads back the part of a record that a summary needs. Text that doesn't parse, or that carries
// another schema name, gives no summary at all; a missing "program", "port", "tests" or "findings"
// only leaves its fields at their initial values.
std::optional<RecordSummary> SummaryFromJson(const std::string& line) {
  const std::optional<JsonValue> v = ParseJson(line);
  if (!v || v->Text("schema") != kRecordSchema) return std::nullopt;
  RecordSummary s;
  s.source = v->Text("source");
  s.time = v->Text("time");
  s.outcome = v->Text("outcome");
  if (const JsonValue* program = v->Find("program")) s.program = program->Text("name");
  // Base 16 accepts the "0x" prefix that Hex writes, so "0x378" becomes 888. Text without a
  // leading hex number gives 0.
  if (const JsonValue* port = v->Find("port"))
    s.port_base = static_cast<std::uint16_t>(std::strtoul(port->Text("base").c_str(), nullptr, 16));
  if (const auto* tests = v->Items("tests")) {
    for (const JsonValue& t : *tests) {
      RecordSummary::Test test;
      test.name = t.Text("name");
      test.outcome = t.Text("outcome");
      test.sent = static_cast<std::uint64_t>(t.Number("sent"));
      test.errors = static_cast<std::uint64_t>(t.Number("errors"));
      s.tests.push_back(std::move(test));
    }
  }
  // Only the number of findings is kept, not their contents.
  if (const auto* findings = v->Items("findings")) s.findings = findings->size();
  return s;
}

}  // namespace checks
