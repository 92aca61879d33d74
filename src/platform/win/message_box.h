// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes and the system beep, as a seam.
//
// Program code shows its messages through `AfxMessageBox` and beeps through `MessageBeep`.
// Both forward to the process's current `MessageBoxService`: the Qt message boxes of the
// dialog framework in the programs, a recorder in tests, and until either is installed a
// console fallback that writes the text to standard error and answers OK.
//
// A box may carry a detailed text beside its message: the standard "Details" area that the
// user opens with a button, for what helps a technician but would crowd the message itself.
#pragma once

#include <string>

namespace win {

// Message box styles and answers, with the values the Win32 headers give them.
inline constexpr unsigned MB_OK = 0x00000000u;
inline constexpr unsigned MB_ICONHAND = 0x00000010u;
inline constexpr unsigned MB_ICONQUESTION = 0x00000020u;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x00000030u;
inline constexpr unsigned MB_ICONINFORMATION = 0x00000040u;
inline constexpr unsigned MB_ICONMASK = 0x000000F0u;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  // Shows `text` (UTF-8, "\n" breaks lines) with the style bits of `type`; returns the answer.
  virtual int Show(const std::string& text, unsigned type) = 0;
  // The same with `details` (UTF-8) in the box's "Details" area. A service without such an
  // area shows `text` alone, which is also what an empty `details` means.
  virtual int ShowWithDetails(const std::string& text, unsigned type, const std::string& details) {
    (void)details;
    return Show(text, type);
  }
  // Sounds the system beep for `type` (MB_OK: the default beep).
  virtual void Beep(unsigned type) = 0;
};

// Installs `service`; nullptr puts the console fallback back. The caller keeps ownership.
void InstallMessageBoxes(MessageBoxService* service);
MessageBoxService& CurrentMessageBoxes();

// Installs a service for the life of a scope and puts the previous one back afterwards.
class ScopedMessageBoxes {
 public:
  explicit ScopedMessageBoxes(MessageBoxService& service);
  ~ScopedMessageBoxes();
  ScopedMessageBoxes(const ScopedMessageBoxes&) = delete;
  ScopedMessageBoxes& operator=(const ScopedMessageBoxes&) = delete;

 private:
  MessageBoxService* previous_;
};

int AfxMessageBox(const std::string& text, unsigned type = MB_OK);
// A box with a detailed text; an empty `details` gives exactly the box above.
int AfxMessageBox(const std::string& text, unsigned type, const std::string& details);
bool MessageBeep(unsigned type);

}  // namespace win
