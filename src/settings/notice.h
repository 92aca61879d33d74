// SPDX-License-Identifier: GPL-3.0-or-later
// The two ways the program shows a message.
#pragma once

#include <string>

// Beeps first when MessageBeap is not 0, then shows `text` in an information box with one OK
// button and returns when the user has closed it. Most messages go this way. A non-empty
// `details` goes to the box's "Details" area, behind the message.
void Notice(const std::string& text, const std::string& details = {});

// A box with an OK button, no icon and never a beep: the host set-up's messages.
void PlainMessage(const std::string& text, const std::string& details = {});
