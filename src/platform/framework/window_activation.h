// SPDX-License-Identifier: GPL-3.0-or-later
// Bringing another process's windows forward, as a second copy of the program does for the
// first.
#pragma once

#include <sys/types.h>

namespace win {

// Asks the window manager to activate the topmost mapped window of process `pid` (the one whose
// _NET_WM_PID is `pid`), as a pager or a task bar asks it. Only on X11 ($DISPLAY, platform xcb)
// and only where a window manager runs that offers the request (_NET_ACTIVE_WINDOW among its
// _NET_SUPPORTED); nothing otherwise. True when the request was made.
bool ActivateWindowOfProcess(pid_t pid);

}  // namespace win
