// SPDX-License-Identifier: GPL-3.0-or-later
// The busy window: a small window titled "QuelvaronDevil" that tells the programs of the
// family that this program is using the programmer. One object, a member of the panel, whose
// window is created and destroyed many times.
//
// The title is the whole convention between the programs: a program that finds a top-level
// window of that title anywhere on the desktop keeps its hands off the programmer. No message
// is exchanged and the window carries no data. This program shows its own during every run
// and while any supply is routed from the panel; the panel's operations that keep that rule
// (show, remove, and the rule's two steps around an operation) are declared with the panel.
#pragma once

#include "platform/framework/framework.h"

// The title every program of the family looks for.
inline constexpr char BusyWindowTitle[] = "QuelvaronDevil";

// What CheckBusyWindow says when it finds one (each line of stars is 44 asterisks).
inline constexpr char kBusyWindowMessage[] =
    "********************************************\n"
    "Diese Aktion ist zur Zeit nicht möglich\n"
    "weil der Brenner arbeitet !!\n"
    "********************************************\n"
    "\n"
    "Bitte warten bis der Brenner fertig ist und\n"
    "danach noch einmal versuchen !!\n";

// CheckBusyWindow's result when a busy window exists.
inline constexpr int kBusyWindowFound = 10;

// Looks for a top-level window titled exactly BusyWindowTitle, of any class and any program,
// this one's own included. When there is one it says so with Notice and returns
// kBusyWindowFound; otherwise it shows nothing and returns 0.
int CheckBusyWindow();

// True when a busy window of any program exists; shows nothing (the close request's check).
bool BusyWindowExists();

class CBusyDlg : public win::CDialog {
 public:
  static constexpr int kTemplateId = 139;
  // Where the window comes up, from the panel's remembered position: over the panel's picture.
  static constexpr int kOffsetX_px = 14;
  static constexpr int kOffsetY_px = 190;

  CBusyDlg();
  ~CBusyDlg() override;

  // Puts the window back at its offset from the panel's remembered position (the client
  // area's corner while the panel runs): the panel calls it as it moves, so the window goes
  // with it. Nothing happens while there is no window.
  void KeepBesidePanel();
  // Brings the window to the top, without activating it, and asks the window manager to draw
  // the user's attention to it: the panel does so when it refuses a close because of it.
  void DrawAttention();

 protected:
  void DoDataExchange(win::CDataExchange* dx) override;
  // Titles the window and puts it at the offset from the panel's remembered position, with the
  // size its template gives it.
  bool OnInitDialog() override;
  // A close request is ignored: the window goes when its reason ends.
  void OnClose() override;
};
