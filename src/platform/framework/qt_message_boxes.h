// SPDX-License-Identifier: GPL-3.0-or-later
// The framework's message boxes on Qt: titled with the application name, one OK button, the
// icon the style asks for (information, warning, error, question; none when none is asked),
// the detailed text in the box's "Details" area (opened by its own button) when there is one,
// and the system beep. RunApplication installs them.
#pragma once

#include "platform/win/message_box.h"

class QWidget;

namespace win {

// The width a window's caption bar needs to show its whole title: a message box is at least
// this wide.
int CaptionWidth(const QWidget& box);

class QtMessageBoxes final : public MessageBoxService {
 public:
  // Shows the box modally and returns IDOK when it is closed; after a quit request the box
  // ends as soon as it starts and 0 is returned.
  int Show(const std::string& text, unsigned type) override;
  int ShowWithDetails(const std::string& text, unsigned type, const std::string& details) override;
  void Beep(unsigned type) override;

 private:
  int ShowBox(const std::string& text, unsigned type, const std::string& details);
};

}  // namespace win
