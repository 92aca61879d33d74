// SPDX-License-Identifier: GPL-3.0-or-later
// The push button of a dialog template, as the framework builds it: a Qt push button that can
// also be held down from the program (CButton::SetState), the pushed-in look a button has
// while the program says what it stands for is switched on.
//
// Held down, the button is drawn pushed in (sunken and, in the classic style, with the checked
// pattern), whatever the mouse, the keyboard focus or its enabled state do; it stays so until
// the program lets it go. Clicks go on exactly as before: a held button is still no check box,
// and a click neither holds nor releases it.
#pragma once

#include <QPushButton>

namespace win {

class PushButton final : public QPushButton {
 public:
  explicit PushButton(const QString& text, QWidget* parent = nullptr);

  void SetHeld(bool held);
  bool held() const { return held_; }

 protected:
  void initStyleOption(QStyleOptionButton* option) const override;

 private:
  bool held_ = false;
};

}  // namespace win
