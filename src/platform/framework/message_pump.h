// SPDX-License-Identifier: GPL-3.0-or-later
// Dispatching what waits in the program's event queue from inside a long click handler, in
// the two ways a run needs.
#pragma once

namespace win {

// Dispatches every event waiting for the program's windows, of any kind (input, painting,
// moves, close requests, notifiers, timers), and returns without waiting for more.
void PumpWaitingMessages();

// Dispatches only what the window system asks of the program: painting, exposure, moves and
// sizes, the window manager's pings and close requests, and every notifier and timer. Mouse and
// keyboard input is left waiting in the queue, so no click or key reaches any handler; it is
// dispatched by the next pump that takes everything. Returns without waiting for more.
void PumpWindowSystemMessages();

}  // namespace win
