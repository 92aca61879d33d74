// The application object: shows the main panel modally; the program ends with it.
#pragma once

#include "platform/framework/framework.h"

class CPanelApp : public win::CWinApp {
 public:
  CPanelApp();
  ~CPanelApp() override;

  bool InitInstance() override;
};
