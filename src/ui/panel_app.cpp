// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/panel_app.h"

#include <cstdio>

#include "platform/framework/way_out.h"
#include "platform/framework/window_activation.h"
#include "platform/win/start_claim.h"
#include "platform/win/window_registry.h"
#include "ui/panel_dlg.h"
#include "ui/panel_journal.h"

namespace {

// Held from the check below until the panel is up (EndOfStart), so that of two copies started
// together exactly one comes up.
win::StartClaim start_claim;

}  // namespace

void EndOfStart() {
  start_claim.Release();
}

// No name of its own: the framework names the application after the program file.
CPanelApp::CPanelApp() : win::CWinApp(nullptr) {}

CPanelApp::~CPanelApp() = default;

bool CPanelApp::InitInstance() {
  Enable3dControls();
  // Another copy that is starting up (it holds the claim, or a panel of it still carries the
  // bare title): leave, showing nothing, with one line and the status of a start that did not
  // happen. A running panel carries its version in the caption and does not stop us.
  if (!start_claim.Take() || win::FindWindowA(nullptr, kProgramTitle)) {
    start_claim.Release();
    std::fprintf(stderr, "%s: Quandelscope is already running\n", win::AfxGetAppName().c_str());
    std::fflush(stderr);
    // Where the window manager offers it, the user finds the running copy in front.
    static_cast<void>(win::ActivateWindowOfProcess(win::StartClaim::Holder()));
    win::PostQuitMessage(kAbandonedStartExitCode);
    return false;
  }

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
