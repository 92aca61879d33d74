// SPDX-License-Identifier: GPL-3.0-or-later
// The programmer search as a test: the search itself (link.h), with what it saw turned into
// findings. The search shows its own messages as always; the record adds which wire or part
// the failure points to:
//
//   idle wait ran out, every status line 1   nothing on the cable (unplugged, no port there)
//   idle wait ran out, Busy alone held at 1  the PIC does not answer
//   a control word's request never taken     the box takes no request: switched off
//   a control word taken, never finished      that 8255 refuses its control word (the lower
//                                             one: or the request line never shows the release)
//   the data-bus check's bytes read wrong     the data bus findings of those three bytes
#pragma once

#include <vector>

#include "checks/report.h"
#include "checks/run_context.h"
#include "link/link.h"

namespace checks {

// Runs SearchProgrammer: the record's link result is the search's, and it passes when the
// programmer answered and its data bus read back right.
TestRecord SearchCheck(RunContext& run);

// The findings of a search that returned `result` after seeing `evidence`.
std::vector<Finding> SearchFindings(const SearchEvidence& evidence, int result);

}  // namespace checks
