// SPDX-License-Identifier: GPL-3.0-or-later
// Controls bound to member objects of a dialog (DDX_Control).
#pragma once

#include <cstdint>

#include "platform/framework/wnd.h"

namespace win {

// Check states.
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;
// The highlight bit of GetState: the button is drawn pushed in.
inline constexpr int BST_PUSHED = 0x0004;

// Progress bar messages.
inline constexpr unsigned PBM_SETRANGE = 0x0401;  // lParam: lower bound low word, upper high
inline constexpr unsigned PBM_SETPOS = 0x0402;    // wParam: the position; returns the old one

// A push button, check box or group box.
class CButton : public CWnd {
 public:
  // BST_CHECKED or BST_UNCHECKED; a push button is never checked.
  int GetCheck() const;
  // Ticks or unticks a check box from the program: no click notification follows, so the
  // dialog's handler for the box does not run. A push button ignores it.
  void SetCheck(int state);
  // Clicks the button as the user would: nothing happens when it is disabled; an automatic
  // check box toggles before its click notification reaches the dialog.
  void Click();
  // Holds a push button pushed in (true) or lets it out (false), for a button that shows
  // whether what it switches is on. It stays as the program set it through clicks, focus
  // changes and disabling; a click still only sends its notification. Not for check boxes.
  void SetState(bool highlight);
  // BST_PUSHED while the program holds the push button in, else 0.
  int GetState() const;
};

// A progress bar. Its range is two 16-bit values, as the messages carry them; a position
// outside the range is held at the nearer bound.
class CProgressCtrl : public CWnd {
 public:
  void SetRange(short lower, short upper);
  // Returns the previous position.
  int SetPos(int position);

  void GetRange(int& lower, int& upper) const;
  int GetPos() const;

 protected:
  LRESULT DefWindowProc(unsigned message, WPARAM wparam, LPARAM lparam) override;
};

// The position a progress bar shows when asked for `position` with the range lower..upper.
int ClampProgressPosition(int position, int lower, int upper);

}  // namespace win
