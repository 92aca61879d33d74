// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's tests in the results journal (ui/journal.h): every completed or cancelled run of
// a panel button becomes one line, written after the run, with the same record as a check's.
#pragma once

#include <functional>
#include <string>

#include "checks/report.h"

// Who is running: set once by main before the panel starts. `backend` is asked at each line
// ("ppdev", "direct-io", "simulator"; "" while the port is not open).
void SetPanelJournalIdentity(std::string program, std::function<std::string()> backend);

// The panel's listener of its test records. A run that ended on a failed transfer (the
// programmer stopped answering, and only the time-out message was shown) is no result and is
// not kept; neither is anything while no identity has been set (the tests' panels).
void JournalPanelTest(const checks::TestRecord& record);
