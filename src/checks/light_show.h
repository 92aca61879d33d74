// SPDX-License-Identifier: GPL-3.0-or-later
// "Light-Show" on any runner: every line of the socket on for half a second, one after the
// other in the order of the socket's pins (the socket pin table), ending with VCC on pin 32
// through its relay. VCC is set to 5.00 V for the show and to 0 V after it.
//
// The show cannot be cancelled and takes no progress steps. It takes about 16 s, so between
// the steps and every few dozen milliseconds within the waits the runner may look after its
// windows (RunContext::LookAfterWindows).
#pragma once

#include "checks/report.h"
#include "checks/run_context.h"

namespace checks {

// The record's link result is that of the last supply load.
TestRecord LightShow(RunContext& run);

}  // namespace checks
