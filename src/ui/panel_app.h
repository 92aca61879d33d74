// The application object: shows the main panel modally; the program ends with it.
//
//   CPanelApp theApp;   // one static instance, before main
//   int main(int argc, char** argv) { return win::RunApplication(theApp, argc, argv); }
//
// The exit code is that of the quit request the panel made, 0 without one: 1 when a busy
// window of the family stopped the start.
#pragma once

#include "platform/framework/framework.h"

class CPanelApp : public win::CWinApp {
 public:
  CPanelApp();
  ~CPanelApp() override;

  // Ends at once, showing nothing, while a window titled "Quandelscope" exists; otherwise runs
  // the panel modally. Always false: the program ends when it returns.
  bool InitInstance() override;
};
