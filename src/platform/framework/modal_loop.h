// SPDX-License-Identifier: GPL-3.0-or-later
// Modal loops of the framework (dialogs and message boxes) as the tests see them, and their
// end on a quit request.
#pragma once

class QDialog;

namespace win {

// Told about every modal loop just before it starts: `window` is the dialog or message box
// whose loop runs as soon as the call returns. A test answers it from inside the loop (an
// event posted now is the first thing the loop handles).
class ModalLoopObserver {
 public:
  virtual ~ModalLoopObserver() = default;
  virtual void ModalLoopStarting(QDialog& window) = 0;
};

// Installs `observer` (null: none). The caller keeps ownership.
void InstallModalLoopObserver(ModalLoopObserver* observer);

// For the framework: brackets one modal loop of `window`. The constructor tells the observer;
// while the scope lives a quit request ends the loop (QDialog::done with kQuitLoopResult).
class ModalLoopScope {
 public:
  explicit ModalLoopScope(QDialog& window);
  ~ModalLoopScope();
  ModalLoopScope(const ModalLoopScope&) = delete;
  ModalLoopScope& operator=(const ModalLoopScope&) = delete;

 private:
  QDialog* window_ = nullptr;
};

inline constexpr int kQuitLoopResult = -1;

// For the framework: ends every running modal loop (PostQuitMessage).
void EndModalLoopsForQuit();

}  // namespace win
