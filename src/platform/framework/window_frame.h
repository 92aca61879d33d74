// SPDX-License-Identifier: GPL-3.0-or-later
// What the window manager puts around a top-level window, and what the window asks of it.
//
// On X11 the frame is the window manager's: it comes when the window is mapped (or never), and
// its size is told through _NET_FRAME_EXTENTS. A dialog is placed and sized by its outer
// rectangle long before that, so the frame is asked for in advance where the window manager
// offers it (_NET_REQUEST_FRAME_EXTENTS). The decorations a window shows follow its template's
// styles, told to the window manager as Motif hints in place of the ones Qt derives from its
// window flags (Qt always asks for a sizing border and the move and resize functions).
//
// Without an X11 display (the offscreen platform of the tests) these do nothing.
#pragma once

#include <QMargins>

class QWidget;

struct xcb_connection_t;

namespace win {

// The program's connection to its X display, or null on any other platform (offscreen).
xcb_connection_t* X11Connection();

// The decorations and functions a window asks the window manager for.
struct WindowDecorations {
  bool border = false;  // a frame line around the window
  bool title = false;   // a caption bar
  bool system_menu = false;
  bool close = false;  // the close function (with the system menu)
  bool minimize = false;
  bool maximize = false;
  bool sizing = false;  // a sizing border and the resize function
};

// Asks the window manager now for the frame it will draw around a window with `decorations`
// (a dialog when `dialog`), so that such a window created soon after finds the answer there
// rather than waiting for it. Nothing without a window manager that tells frames in advance.
void AnticipateFrame(const WindowDecorations& decorations, bool dialog);

// Tells the window manager which decorations `window` (a top-level widget with its native
// window created, not yet shown) should have.
void RequestDecorations(QWidget& window, const WindowDecorations& decorations);

// Asks the window manager to leave `window` (a top-level widget with its native window
// created, not shown now) out of the task bar and the pager when it is next shown. A window
// manager forgets this whenever the window is hidden, so it is asked before every show.
void RequestSkipTaskbarAndPager(QWidget& window);

// Asks the window manager to draw the user's attention to the shown top-level `window` (its
// frame or task bar entry flashes, _NET_WM_STATE_DEMANDS_ATTENTION) until it is activated. Qt's
// own alert does nothing for a window whose owner is active; this asks all the same.
void RequestAttention(QWidget& window);

// The frame the window manager will draw around `window` once it is mapped, asked of it before;
// null margins without a window manager, with one that cannot tell, or when it does not answer
// within a short deadline.
QMargins ExpectedFrameMargins(QWidget& window);

// The frame the window system reports around the shown `window` now (null until it arrives).
QMargins ReportedFrameMargins(const QWidget& window);

}  // namespace win
