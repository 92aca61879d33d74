#include "ui/panel_app.h"

#include "platform/framework/way_out.h"
#include "platform/win/window_registry.h"
#include "ui/panel_dlg.h"
#include "ui/panel_journal.h"

// No name of its own: the framework names the application after the program file.
CPanelApp::CPanelApp() : win::CWinApp(nullptr) {}

CPanelApp::~CPanelApp() = default;

bool CPanelApp::InitInstance() {
  Enable3dControls();
  // A panel that still carries the bare title is a program of this name starting up: leave
  // without a word. A running panel carries its version in the caption and does not stop us.
  if (win::FindWindowA(nullptr, kProgramTitle)) return false;

  CPanelDlg panel(nullptr);
  // Every run of a button goes into the results journal once it is over.
  panel.TestRecorded = JournalPanelTest;
  m_pMainWnd = &panel;
  // Its result is not needed: the panel's modal loop is the program, and how it ended is told
  // by the quit request (or its absence) that RunApplication turns into the exit code.
  static_cast<void>(panel.DoModal());
  // However the panel's loop ended, the panel's way out goes with it.
  win::SetWayOutHandler(nullptr);
  m_pMainWnd = nullptr;
  // The panel's modal loop was the program; no message loop of the framework follows.
  return false;
}
