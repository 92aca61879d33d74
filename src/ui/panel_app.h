// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: shows the main panel modally; the program ends with it.
//
//   CPanelApp theApp;   // one static instance, before main
//   int main(int argc, char** argv) { return win::RunApplication(theApp, argc, argv); }
//
// The exit code is that of the quit request the panel made, 0 without one: 1 when a busy
// window of the family stopped the start, or another copy was starting up.
#pragma once

#include "platform/framework/framework.h"

class CPanelApp : public win::CWinApp {
 public:
  CPanelApp();
  ~CPanelApp() override;

  // Ends at once with exit code 1, showing nothing but one line on standard error, while
  // another copy is starting up on the desktop (until its panel is up) or a window titled
  // "Quandelscope" exists; otherwise runs the panel modally. Always false: the program ends
  // when it returns.
  bool InitInstance() override;
};

// The panel is up (or its start was abandoned): another copy may start from now on.
void EndOfStart();
