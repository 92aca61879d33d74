// SPDX-License-Identifier: GPL-3.0-or-later
// The strobes of the "Timing" group on any runner: CE or OE toggled as fast as the link goes
// ("CE Fast", "OE Fast"), and CE held low for a nominal 100 us, 1 ms or 10 ms, timed by pulses
// on the timing line, with one transfer high in between ("CE 100us", "CE 1ms", "CE 10ms").
//
// A strobe runs until cancelled, pass after pass of the progress, or for `passes` passes when
// that is not 0. The progress ticks every fiftieth of a pass, and only there does the runner
// look at the world, so a cancel always ends a run after a whole number of ticks. Every change
// goes through the register-4 shadow, so the other bits of the register (the other strobe line,
// the DAC lines) go out unchanged.
#pragma once

#include <cstdint>

#include "checks/report.h"
#include "checks/run_context.h"

namespace checks {

// Selector 1 strobes CE, 0 strobes OE.
TestRecord FastStrobe(RunContext& run, int selector, std::uint32_t passes = 0);
TestRecord TimedStrobe100us(RunContext& run, std::uint32_t passes = 0);
TestRecord TimedStrobe1ms(RunContext& run, std::uint32_t passes = 0);
TestRecord TimedStrobe10ms(RunContext& run, std::uint32_t passes = 0);

}  // namespace checks
