// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/notice.h"

#include "platform/win/message_box.h"
#include "settings/settings.h"

void Notice(const std::string& text, const std::string& details) {
  // The box call below returns only once the user closes it, so a beep placed after it would sound
  // too late.
  if (Settings.MessageBeap != 0) win::MessageBeep(win::MB_OK);
  win::AfxMessageBox(text, win::MB_OK | win::MB_ICONINFORMATION, details);
}

// Consults no setting itself, so MessageBeap has no effect here.
void PlainMessage(const std::string& text, const std::string& details) {
  win::AfxMessageBox(text, win::MB_OK, details);
}
