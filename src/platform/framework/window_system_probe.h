// SPDX-License-Identifier: GPL-3.0-or-later
// Whether the window system that Qt is about to be started on can be reached at all.
//
// Qt ends a program that finds no display with an abort (and a core dump) from inside the
// application object's constructor. The programs ask here first, before any Qt object exists,
// and say in one line what is missing instead.
//
// The platforms are the ones Qt would try, in its order: those named in QT_QPA_PLATFORM
// ("xcb", "wayland;xcb", "offscreen:fontengine=..."), or else Wayland first in a Wayland session
// and X11 after it. X11 counts when a connection to $DISPLAY opens; Wayland when
// $WAYLAND_DISPLAY names a socket; any other platform (offscreen, minimal, vnc, ...) counts when
// Qt has a plugin of that name (an unknown name would end in Qt's abort too), and is otherwise
// taken as given, since whoever named it knows what it needs.
#pragma once

#include <string>

namespace win {

// "" when one of the platforms Qt would try can be reached; otherwise what is missing, as a
// phrase for a message ("no display: DISPLAY is not set").
std::string MissingWindowSystem();

}  // namespace win
