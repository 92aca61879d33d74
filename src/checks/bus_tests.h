// SPDX-License-Identifier: GPL-3.0-or-later
// The bus tests of the "Hardware" group on any runner: "Kabeltest" and "BitToggle" send byte
// patterns to the data register and read each back over the status lines; "Adressen" walks
// every address of A0-A18 on the address lines.
//
// The data tests write register 10 directly: its shadow, and the D0-D7 boxes, keep what the
// panel set, while the lines are left at 0 after a completed or cancelled run. A data-register
// transfer that fails ends a test at once, with no report and nothing more sent: the time-out
// message has said it all. A completed or cancelled data test reports the bytes sent and the
// read errors, with its findings as the details.
#pragma once

#include <cstdint>
#include <string>

#include "checks/report.h"
#include "checks/run_context.h"

namespace checks {

// Whether a data test keeps what every byte did, for its findings, or only counts the errors.
enum class KeepBytes { kYes, kNo };

TestRecord CableTest(RunContext& run, KeepBytes keep = KeepBytes::kYes);
TestRecord BitToggleTest(RunContext& run, KeepBytes keep = KeepBytes::kYes);

// The walk, pass after pass until cancelled, or for `passes` passes when that is not 0. It
// ends at the first failed transfer, after that transfer's one message.
TestRecord AddressWalk(RunContext& run, std::uint32_t passes = 0);

// The report texts, as the two data tests word them.
std::string CableTestReport(std::uint32_t bytes_sent, std::uint32_t read_errors, bool cancelled);
std::string BitToggleReport(std::uint32_t bytes_sent, std::uint32_t read_errors, bool cancelled);

}  // namespace checks
