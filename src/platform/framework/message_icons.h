// SPDX-License-Identifier: GPL-3.0-or-later
// The icons of the message boxes, drawn as the classic dialog manager shows them (information,
// warning, error, question), for the classic style of the program's windows.
//
// Qt's styles look the message-box icons up in the desktop's icon theme, and the first look on
// an X11 desktop loads the theme from disk: several milliseconds before the first box of the
// program (the start-up warning) can appear. The classic icons need no theme.
#pragma once

#include <QIcon>
#include <QStyle>

namespace win {

// The icon of `which` (SP_MessageBoxInformation, ...Warning, ...Critical, ...Question), drawn
// once per process at 32 x 32 pixels; a null icon for any other standard pixmap.
QIcon ClassicMessageBoxIcon(QStyle::StandardPixmap which);

}  // namespace win
