#include "ui/panel_app.h"

#include "ui/panel_dlg.h"

// No name of its own: the framework names the application after the program file.
CPanelApp::CPanelApp() : win::CWinApp(nullptr) {}

CPanelApp::~CPanelApp() = default;

bool CPanelApp::InitInstance() {
  Enable3dControls();
  CPanelDlg panel(nullptr);
  m_pMainWnd = &panel;
  panel.DoModal();
  m_pMainWnd = nullptr;
  // The panel's modal loop was the program; no message loop of the framework follows.
  return false;
}
