// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/check_command.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "checks/bus_tests.h"
#include "checks/finding_text.h"
#include "checks/progress_scaler.h"
#include "checks/run_context.h"
#include "checks/search_check.h"
#include "checks/strobes.h"
#include "host/os_detect.h"
#include "link/link.h"
#include "platform/win/message_box.h"
#include "platform/win/signal_watch.h"
#include "platform/win/window_registry.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "ui/busy_dlg.h"
#include "ui/journal.h"
#include "ui/panel_dlg.h"
#include "ui/version_info.h"

namespace {

// Texts built at run time from a pointer, so each stays whole in the program file.
[[gnu::noinline]] std::string Text(const char* text) {
  return text;
}

using checks::CheckedTest;
using checks::CheckRecord;
using checks::RunOutcome;

// The program's messages, which the panel shows in boxes, kept for the report instead: no box
// is shown and nobody waits for an OK.
class KeptMessages final : public win::MessageBoxService {
 public:
  // Returning IDOK at once lets the code that raised the message go on as if the user had
  // confirmed it. While no list is set, the text is dropped.
  int Show(const std::string& text, unsigned) override {
    if (into_) into_->push_back(text);
    return win::IDOK;
  }
  void Beep(unsigned) override {}

  // The list is borrowed, not owned, so it has to stay in place until another list or nullptr is
  // set here.
  void KeepIn(std::vector<std::string>* into) { into_ = into; }

 private:
  std::vector<std::string>* into_ = nullptr;
};

// The check as the runner of the tests: the progress on standard error when that is a
// terminal, and a signal as the cancel.
class ConsoleRun final : public checks::RunContext {
 public:
  ConsoleRun(std::ostream& err, bool progress) : err_(err), progress_(progress) {}

  // Starts a new line of progress under this name with an empty bar. upper_ keeps the value of the
  // test before until PrepareProgress sets a new one; at position 0 the bar is empty either way.
  void Begin(const std::string& name) {
    name_ = name;
    position_ = 0;
    Draw();
  }
  // Goes back to column one and erases to the end of the line, so that the next text on the
  // terminal does not run into the remains of the bar.
  void End() {
    if (progress_) err_ << "\r\033[K" << std::flush;
  }

  // The scaler turns the test's step total into the upper end of the bar, which Draw divides by.
  // Nothing is drawn until the next tick or restart.
  void PrepareProgress(std::uint32_t total) override {
    upper_ = scaler_.Prepare(total);
    position_ = 0;
  }
  // A step for which the scaler has no new tick leaves the bar alone, so the terminal is not
  // written to on each step of a long test.
  void StepProgress() override {
    if (!scaler_.CountStep()) return;
    position_ = scaler_.NextTick();
    Draw();
  }
  void RestartProgress() override {
    position_ = 0;
    Draw();
  }
  // A signal that ends the program is a cancel: the test stops at its next step and the
  // check switches the programmer off.
  std::int32_t CancelRequested() const override { return win::ClaimedWayOutStatus() != 0 ? 1 : 0; }
  // Reported texts go to the list of the running test, the same one that KeptMessages fills, so
  // the two kinds stay in the order in which they came. The second string is not used here.
  void Report(const std::string& text, const std::string&) override {
    if (messages_) messages_->push_back(text);
  }

  void KeepIn(std::vector<std::string>* messages) { messages_ = messages; }

 private:
  // Redraws the whole line over the old one, which is why it starts with a carriage return and has
  // no newline. With upper_ 100 and position_ 50, filled is 50 * 30 / 100 = 15, which gives 15 "#"
  // and 15 ".". An upper_ of 0 counts as an empty bar and avoids a division by zero; the limit of
  // 30 keeps the count of dots from going negative.
  void Draw() {
    if (!progress_) return;
    const int filled = upper_ > 0 ? static_cast<int>(position_ * 30 / upper_) : 0;
    err_ << "\r" << name_ << " ["
         << std::string(static_cast<std::size_t>(std::min(filled, 30)), '#')
         << std::string(static_cast<std::size_t>(30 - std::min(filled, 30)), '.') << "]"
         << std::flush;
  }

  std::ostream& err_;
  bool progress_;
  ProgressScaler scaler_;
  std::uint32_t upper_ = 0;
  std::int32_t position_ = 0;
  std::string name_;
  std::vector<std::string>* messages_ = nullptr;
};

bool Signalled() {
  return win::WayOutSignal() != 0;
}

// For display alone: the table and the progress line show "Search", while the record itself is not
// renamed.
std::string TableName(const std::string& name) {
  return name == "Suche" ? "Search" : name;
}

// Fills with spaces on the right, or on the left when right is set: Pad("Sent", 8, true) gives
// four spaces and then "Sent". A text that is already wide enough comes back whole, so a long
// value shifts its row instead of being cut.
std::string Pad(std::string text, std::size_t width, bool right = false) {
  if (text.size() >= width) return text;
  const std::string fill(width - text.size(), ' ');
  return right ? fill + text : text + fill;
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", s);
  return text;
}

// The switch has no default, so that a compiler can warn when an outcome is added without a text.
// The empty string after it serves a value outside the enumeration.
const char* ResultLine(const CheckRecord& r) {
  switch (r.outcome) {
    case RunOutcome::kPassed:
      return "every test passed";
    case RunOutcome::kFailed:
      return "a fault was found";
    case RunOutcome::kNoProgrammer:
      return "no programmer answered the search";
    case RunOutcome::kPortUnusable:
      return "the port cannot be used now";
    case RunOutcome::kCancelled:
      return "cancelled";
  }
  return "";
}

}  // namespace

std::string PortRefusalReason(win::PortRefusal refusal) {
  switch (refusal) {
    case win::PortRefusal::kNone:
      return "";
    case win::PortRefusal::kNoPrinterPort:
      return Text("there is no printer port at this address");
    case win::PortRefusal::kOtherDevice:
      return Text("its registers belong to another device");
    case win::PortRefusal::kNoPermission:
      return Text("no permission (the user must be in group lp for /dev/parportN, or be root)");
    case win::PortRefusal::kBusy:
      return Text("another program or a kernel driver holds the port");
  }
  return Text("refused");
}

// The lambda holds a reference to the host, so the host must outlive the target and its copies.
// after_switch_off stays empty here, and RunCheck tests for that before it calls it.
CheckTarget HardwareCheckTarget(win::LinuxHost& host) {
  CheckTarget target;
  target.program = "quandelscope";
  target.version = CheckProgramVersion();
  target.open_port = [&host](std::string& refusal) -> std::optional<std::string> {
    const win::PortRefusal refused = host.port().Acquire();
    // The refusal text is written on this path alone; after a successful claim the caller's string
    // is left as it was.
    if (refused != win::PortRefusal::kNone) {
      refusal = PortRefusalReason(refused);
      return std::nullopt;
    }
    return host.port().backend() == win::HardwarePort::Backend::kPpdev ? "ppdev" : "direct-io";
  };
  return target;
}

std::string CheckProgramVersion() {
  return ProgramVersionCaption(kVersionFileName);
}

std::string CheckTable(const CheckRecord& r) {
  // RunCheck fills port_base through a 16-bit cast, so the longest text is "0xFFFF", which takes
  // seven bytes with its terminator.
  char port[8];
  std::snprintf(port, sizeof port, "0x%X", static_cast<unsigned>(r.port_base));
  std::string out = "Quandelscope " + r.program_version + " check (" + r.program + "), port " +
                    port + " (" + (r.backend.empty() ? "not opened" : r.backend) + "), " + r.time +
                    "\n";
  out += "TimeOut " + std::to_string(r.time_out) + ", TimeBaseKorr " +
         std::to_string(r.time_base_korr) + "\n";
  // A run that ended before the search, for example on a refused port, has no tests. Its report
  // then goes from the header straight to the reason and the result.
  if (!r.tests.empty()) {
    out += "\n" + Pad("Test", 12) + Pad("Result", 11) + Pad("Sent", 8, true) +
           Pad("Errors", 9, true) + Pad("Time", 10, true) + "\n";
    for (const CheckedTest& t : r.tests) {
      std::string result = checks::TestOutcomeName(t);
      // Failures are put in capitals to stand out in the column; other outcome names are printed
      // as they come.
      if (result == "failed" || result == "error") result = result == "failed" ? "FAILED" : "ERROR";
      out += Pad(TableName(t.record.name), 12) + Pad(result, 11);
      // A skipped test has no measurements, so its row ends after the result instead of showing
      // zeros that look measured.
      if (t.ran)
        out += Pad(std::to_string(t.record.sent), 8, true) +
               Pad(std::to_string(t.record.errors), 9, true) +
               Pad(Seconds(t.record.seconds), 10, true);
      out += "\n";
    }
  }
  if (r.FindingCount() != 0) {
    out += "\nFindings:\n";
    for (const CheckedTest& t : r.tests) {
      for (const checks::Finding& f : t.record.findings) {
        // The search for newlines goes on at at + 5, past the newline and the four spaces just put
        // in. From at itself it would find the same newline again and not end. For example "a\nb"
        // becomes "a", a newline, four spaces and "b".
        std::string text = checks::Describe(f, checks::Language::kEnglish);
        // Indented under its test, continuation lines too.
        for (std::size_t at = text.find('\n'); at != std::string::npos;
             at = text.find('\n', at + 5))
          text.replace(at, 1, "\n    ");
        out += "  " + TableName(t.record.name) + ": " + text + "\n";
      }
    }
  }
  out += "\n";
  // Passed and failed runs give no reason, so for them the result line follows the blank line
  // directly.
  if (!r.reason.empty()) out += r.reason + "\n";
  out += std::string("Result: ") + ResultLine(r) + " (exit status " +
         std::to_string(r.exit_status) + ")\n";
  return out;
}

// Each way out goes through the finish lambda, so each one produces a report and a journal entry.
// Once the port is open, the ways out also pass the switch-off first; the two earlier refusals
// skip it because no port was opened for them.
int RunCheck(const CheckOptions& options, const CheckTarget& target, const CheckStreams& streams,
             CheckRecord* record_out) {
  std::ostream& out = streams.out ? *streams.out : std::cout;
  std::ostream& err = streams.err ? *streams.err : std::cerr;

  KeptMessages kept;
  // Installed before the settings are loaded, since loading can already raise messages. It is
  // declared after kept and is therefore destroyed before it.
  win::ScopedMessageBoxes no_boxes(kept);
  std::vector<std::string> setup_messages;
  kept.KeepIn(&setup_messages);

  CheckRecord r;
  r.source = "check";
  r.time = checks::UtcNow();
  r.program = target.program;
  r.program_version = target.version;

  // The settings as the panel reads them; this run's port from the command line. Nothing is
  // saved.
  LoadSettings();
  // Has to come after LoadSettings, which would otherwise replace the port from the command line,
  // and before SetLinkPorts, which passes the base on to the link.
  if (options.port) Settings.PortAdress = *options.port;
  SetLinkPorts(Settings.PortAdress);
  r.port_base = static_cast<std::uint16_t>(Settings.PortAdress);
  r.time_out = Settings.TimeOut;
  r.time_base_korr = Settings.TimeBaseKorr;

  // Completes the record and sends it to its outputs. The three fields are set first because the
  // JSON, the table and the journal are all made from r. A report file that cannot be written
  // gives a warning, but the status of the check is returned unchanged.
  const auto finish = [&](RunOutcome outcome, int status, const std::string& reason) {
    r.outcome = outcome;
    r.exit_status = status;
    r.reason = reason;
    const std::string json = checks::RecordJson(r);
    if (options.json_file) {
      // With "-" the JSON takes the place of the table, so standard output holds nothing but the
      // JSON and another program can parse it.
      if (*options.json_file == "-") {
        out << json << "\n" << std::flush;
      } else {
        std::ofstream file(*options.json_file, std::ios::binary | std::ios::trunc);
        file << json << "\n";
        // Closing writes out what is still buffered, so the test that follows sees a late write
        // error, such as a full disk, as well as a failed open.
        file.close();
        if (!file)
          err << target.program << ": the report cannot be written to " << *options.json_file
              << "\n";
      }
    }
    if (!options.json_file || *options.json_file != "-") out << CheckTable(r) << std::flush;
    checks::Journal journal(
        streams.journal_path.empty() ? checks::DefaultJournalPath() : streams.journal_path,
        target.program);
    journal.Append(r, err);
    if (record_out) *record_out = r;
    return status;
  };

  // What the settings load has to say (a port address it cannot use), a line each.
  const auto say_setup_messages = [&] {
    // Works on a copy of each message, in which newlines become spaces, so that one message stays
    // one line on standard error.
    for (std::string m : setup_messages) {
      for (char& c : m)
        if (c == '\n') c = ' ';
      err << target.program << ": " << m << "\n";
    }
    // The list is used again for the host set-up, and without clearing it the settings messages
    // would be printed twice.
    setup_messages.clear();
  };
  say_setup_messages();

  // A sibling program of the family busy with the box: it must not be disturbed.
  if (win::FindWindowA(nullptr, BusyWindowTitle)) {
    const std::string why = Text(
                                "A program of the family is busy with the programmer (a window "
                                "titled \"") +
                            BusyWindowTitle + Text("\" is open); try again when it has finished.");
    err << target.program << ": " << why << "\n";
    return finish(RunOutcome::kPortUnusable, kExitPortUnusable, why);
  }

  // While the check works the box, siblings of the family see the busy window's title, as
  // they see the panel's during a run, and keep away.
  struct BusySign {
    // The object's own address is the key of the published title, which is why it cannot be
    // copied. Publishing comes after the test for a sibling, which looks for this same title. The
    // destructor withdraws it on each return from here on, after finish has written the report.
    BusySign() { win::PublishWindowTitle(this, BusyWindowTitle); }
    ~BusySign() { win::WithdrawWindow(this); }
    BusySign(const BusySign&) = delete;
    BusySign& operator=(const BusySign&) = delete;
  } busy_sign;

  // The host set-up, as the panel's start makes it. What it has to say (a driver that cannot
  // be prepared, as the panel says it in a box) goes to standard error, a line each.
  DetectOs();
  say_setup_messages();
  // Each way out below has to undo this with NormalPriority: the refused port does it at once, the
  // other ways after the switch-off.
  static_cast<void>(RaisePriority());
  std::string refusal;
  const std::optional<std::string> backend = target.open_port(refusal);
  if (!backend) {
    static_cast<void>(NormalPriority());
    const std::string why =
        "The port at " + std::string([&] {
          char text[8];
          std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(r.port_base));
          return std::string(text);
        }()) +
        " cannot be used: " + refusal + ".";
    err << target.program << ": " << why << "\n";
    return finish(RunOutcome::kPortUnusable, kExitPortUnusable, why);
  }
  r.backend = *backend;

  ConsoleRun run(err, streams.progress);
  const auto run_test = [&](const std::string& name,
                            const std::function<checks::TestRecord()>& test) {
    // The name set here is what a skipped test is listed under. For a test that runs, the record
    // it returns replaces this one whole.
    CheckedTest checked;
    checked.record.name = name;
    if (Signalled() ||
        (!r.tests.empty() && r.tests.back().ran &&
         (r.tests.back().record.link_result != 0 || r.tests.back().record.cancelled))) {
      checked.ran = false;
      // A skipped test still gets an entry, so the report shows that it was due and did not run.
      r.tests.push_back(std::move(checked));
      return;
    }
    r.tests.push_back(std::move(checked));
    // The reference and the two message pointers lead into an element of r.tests. They hold
    // because nothing is added to the vector while the test runs.
    CheckedTest& t = r.tests.back();
    kept.KeepIn(&t.messages);
    run.KeepIn(&t.messages);
    run.Begin(TableName(name));
    t.record = test();
    run.End();
    // Dropped before the next test is added, because push_back can move the elements and leave
    // these pointers dangling.
    kept.KeepIn(nullptr);
    run.KeepIn(nullptr);
  };

  run_test("Suche", [&] { return checks::SearchCheck(run); });
  // The link result decides here, not whether the search passed: a programmer that answered but
  // showed a fault still gets the cable and bus tests.
  const bool found = r.tests.back().record.link_result == kLinkOk;
  if (found) {
    run_test("Kabeltest", [&] { return checks::CableTest(run); });
    run_test("BitToggle", [&] { return checks::BitToggleTest(run); });
    if (options.address_walk) run_test("Adressen", [&] { return checks::AddressWalk(run, 1); });
    if (options.strobes) {
      run_test("CE Fast", [&] { return checks::FastStrobe(run, 1, 1); });
      run_test("OE Fast", [&] { return checks::FastStrobe(run, 0, 1); });
      run_test("CE 100us", [&] { return checks::TimedStrobe100us(run, 1); });
      run_test("CE 1ms", [&] { return checks::TimedStrobe1ms(run, 1); });
      run_test("CE 10ms", [&] { return checks::TimedStrobe10ms(run, 1); });
    }
  }

  // The panel's switch-off, on every way out of the check; its one time-out message, when the
  // programmer does not answer, goes with the last test that ran.
  CheckedTest* last_run = &r.tests.front();
  // r.tests is not empty here, because the search is entered even when it is skipped. If no test
  // ran, the message stays with the search.
  for (CheckedTest& t : r.tests)
    if (t.ran) last_run = &t;
  kept.KeepIn(&last_run->messages);
  // Comes before the priority is lowered, before the target's after_switch_off and before the
  // signal code is told that the programmer is off; the last two rely on it being done.
  SwitchOff();
  kept.KeepIn(nullptr);
  static_cast<void>(NormalPriority());
  if (target.after_switch_off) target.after_switch_off();

  // Tested before the other outcomes, because a signal can cut the search or a test short, and
  // that must not be reported as a missing programmer or a fault.
  if (Signalled()) {
    win::WayOutSwitchedOff();
    const int status = win::ClaimedWayOutStatus();
    return finish(RunOutcome::kCancelled, status,
                  Text("Stopped by signal ") + std::to_string(win::WayOutSignal()) +
                      Text("; the programmer was switched off."));
  }
  if (!found)
    return finish(RunOutcome::kNoProgrammer, kExitNoProgrammer,
                  Text("The search found no programmer at this port."));
  // Skipped tests do not count. A finding makes the check fail even when the test that made it
  // calls itself passed.
  bool fault = false;
  for (const CheckedTest& t : r.tests)
    if (t.ran && (!t.record.passed || t.record.link_result != 0 || !t.record.findings.empty()))
      fault = true;
  if (fault) return finish(RunOutcome::kFailed, kExitCheckFault, "");
  return finish(RunOutcome::kPassed, 0, "");
}
