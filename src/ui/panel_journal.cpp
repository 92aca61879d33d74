// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/panel_journal.h"

#include <iostream>

#include "checks/check_record.h"
#include "settings/settings.h"
#include "ui/check_command.h"
#include "ui/journal.h"

namespace {

struct Identity {
  std::string program;
  std::string version;  // read once: the program file's version block does not change
  std::function<std::string()> backend;
};

// The local static is built on the first call and shared by the setter and the listener. Until the
// setter runs, `program` is empty, which is what keeps JournalPanelTest silent.
Identity& TheIdentity() {
  static Identity identity;
  return identity;
}

}  // namespace

void SetPanelJournalIdentity(std::string program, std::function<std::string()> backend) {
  // Replaces all three members together, so a second call leaves nothing of the first identity.
  TheIdentity() = {std::move(program), CheckProgramVersion(), std::move(backend)};
}

void JournalPanelTest(const checks::TestRecord& record) {
  const Identity& who = TheIdentity();
  if (who.program.empty() || record.link_result != 0) return;
  checks::CheckRecord r;
  r.source = "panel";
  r.time = checks::UtcNow();
  r.program = who.program;
  r.program_version = who.version;
  r.port_base = static_cast<std::uint16_t>(Settings.PortAdress);
  // Calling an empty std::function would throw, so one that was never given yields "" instead.
  r.backend = who.backend ? who.backend() : "";
  r.time_out = Settings.TimeOut;
  r.time_base_korr = Settings.TimeBaseKorr;
  // Cancellation is tested first, so a cancelled run with findings stays kCancelled; a record
  // marked passed with one finding becomes kFailed.
  r.outcome = record.cancelled                           ? checks::RunOutcome::kCancelled
              : record.passed && record.findings.empty() ? checks::RunOutcome::kPassed
                                                         : checks::RunOutcome::kFailed;
  r.tests.push_back({record, {}, true});
  checks::Journal(checks::DefaultJournalPath(), who.program).Append(r, std::cerr);
}
