// The desktop's top-level windows by title, across processes.
//
// Every top-level window of this program publishes its title here while it exists. Windows of
// other processes are found through a per-user runtime directory where each process keeps its
// titles under a lock it holds (a crashed process releases its lock, so its entries no longer
// count); where the display is X11, the X server's mapped top-level window titles count too.
#pragma once

#include <string>

namespace win {

// A top-level window as the registry knows it: an opaque key chosen by the framework.
using WindowKey = const void*;

// Publishes or updates the title of a top-level window of this process.
void PublishWindowTitle(WindowKey window, const std::string& title);
// Removes a window of this process (destroyed or hidden).
void WithdrawWindow(WindowKey window);

// True when a top-level window whose title is exactly `title` exists: one of this process's,
// another process's registered window, or an X11 top-level window. `class_name` must be null
// (any class), as every caller passes it.
bool FindWindowA(const char* class_name, const char* title);

}  // namespace win
