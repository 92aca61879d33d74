// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's life cycle: the start-up that brings the whole program up, the close that takes
// it down, and the bookkeeping of the panel's position as it is moved, minimised or maximised.
#include <cstdio>
#include <string>

#include "host/os_detect.h"
#include "link/link.h"
#include "platform/framework/tab_order.h"
#include "platform/framework/way_out.h"
#include "platform/win/signal_watch.h"
#include "platform/win/window_registry.h"
#include "settings/notice.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "ui/busy_dlg.h"
#include "ui/panel_app.h"
#include "ui/panel_dlg.h"
#include "ui/version_info.h"

namespace {

// Every way out but the close box (a signal, the display gone, a fatal error) ends here, on the
// window thread, wherever it was looking at its events: idle, in a run, in a dialog or a message
// box. The chip comes first, so the programmer is taken down before anything else; then the
// settings are saved as the close saves them. Nothing is shown: one line on standard error
// says what happened, and a signal that found the programmer answering needs none.
void LeaveSafely(const CPanelDlg& panel, const win::WayOut& way_out) {
  const int switch_off = SwitchOffOnTheWayOut();
  // The programmer is down: a further signal may cut the rest (the save) short.
  win::WayOutSwitchedOff();

  win::RECT outer;
  panel.GetWindowRect(&outer);
  Settings.XKoord = outer.left;
  Settings.YKoord = outer.top;
  SaveSettings();

  const std::string program = win::AfxGetAppName();
  if (switch_off != kLinkOk) {
    std::fprintf(stderr,
                 "%s: %s; the programmer did not answer, its switch-off ended at the first "
                 "failed transfer\n",
                 program.c_str(), way_out.reason.c_str());
  } else if (way_out.cause != win::WayOutCause::kSignal) {
    std::fprintf(stderr, "%s: %s; the programmer is switched off\n", program.c_str(),
                 way_out.reason.c_str());
  }
}

}  // namespace

bool CPanelDlg::OnInitDialog() {
  // However the initialisation ends, the start is over with it.
  struct StartOver {
    ~StartOver() { EndOfStart(); }
  } start_over;
  // The framework binds the member objects to their controls.
  win::CDialog::OnInitDialog();
  // Tab goes round the panel as it is read, group by group, not in the template's order.
  win::OrderTabsByLayout(*this);

  SetIcon(PanelIcon, true);
  SetIcon(PanelIcon, false);

  // From here on the caption carries the version, so a second start no longer takes this
  // window for a running program (only the bare title stops it).
  SetWindowTextA(std::string(kProgramTitle) + " " + ProgramVersionCaption(kVersionFileName));

  win::RECT outer;
  GetWindowRect(&outer);

  LoadSettings();
  // The link talks to the port the file names from the search on.
  SetLinkPorts(Settings.PortAdress);

  RememberedWidth = outer.Width();
  RememberedHeight = outer.Height();
  PreviousX = Settings.XKoord;
  PreviousY = Settings.YKoord;
  // The remembered position is the outer corner now; the move notification this causes turns
  // it into the client-area corner, which it stays while the panel runs.
  SetWindowPos(nullptr, Settings.XKoord, Settings.YKoord, RememberedWidth, RememberedHeight, 0);

  static_cast<void>(DetectOs());
  // Raised until the first strobe test brings it back to normal.
  static_cast<void>(RaisePriority());

  // Nothing of the above is undone when a busy window ends the start here.
  if (!SearchAtStartUp()) return false;

  Notice(kStartupWarning);

  VccRouteCount = 0;
  VppRouteCount = 0;
  CancelRequested = 0;
  AbbrechenButton.EnableWindow(false);
  return true;
}

bool CPanelDlg::SearchAtStartUp() {
  // LoadSettings keeps SearchHardware between 2 and 5, so the attempts always end.
  for (int failed_attempts = 0;;) {
    // While a busy window is looked for, and its message shown, the programmer may be another
    // program's: a way out taken then leaves it alone.
    win::SetWayOutHandler(nullptr);
    if (CheckBusyWindow() != 0) {
      // Another program of the family is using the programmer: leave without touching it.
      win::PostQuitMessage(kAbandonedStartExitCode);
      return false;
    }
    // From the first transfer of the search on, however the program ends, it ends with the
    // programmer switched off.
    win::SetWayOutHandler([this](const win::WayOut& way_out) { LeaveSafely(*this, way_out); });
    if (SearchProgrammer() == kLinkOk) return true;
    ++failed_attempts;
    if (failed_attempts >= Settings.SearchHardware) {
      Notice(kHardwareNotFoundMessage);
      SaveSettings();
      return true;
    }
    // The user may correct the port address or the time-out before the next attempt.
    OnPrefs();
  }
}

void CPanelDlg::OnClose() {
  // While any program of the family uses the programmer, this one included (a run, a routed
  // supply), the panel stays: switching off now would pull the supplies from under it. A run
  // refuses it even without its busy window, whose creation may have failed.
  // The user is shown why: this program's busy window comes to the top and the window
  // manager is asked to point at it. A sibling's busy window is left alone.
  if (run_in_progress_ || BusyWindowExists()) {
    BusyWindow.DrawAttention();
    return;
  }

  win::RECT outer;
  GetWindowRect(&outer);
  Settings.XKoord = outer.left;
  Settings.YKoord = outer.top;
  // Saved before the programmer is switched off, so that a programmer that no longer answers
  // costs nothing of the settings. Whatever the save meets (a full disk, a file size limit, a
  // file it may not write, no memory), the switch-off comes after it.
  try {
    SaveSettings();
  } catch (...) {
  }
  if (VccRouteCount > 0 || VppRouteCount > 0) RemoveBusyWindow();
  SwitchOff();
  // Taken down: from here on any way out simply ends the program.
  win::SetWayOutHandler(nullptr);

  // The dialog's default processing turns the close request into the cancel command, which
  // ends the modal loop.
  closing_ = true;
  Default();
  closing_ = false;
}

void CPanelDlg::OnOK() {
  // Enter on the panel ends nothing: a technician who presses it after ticking a box must not
  // lose what is set up. A focused push button still takes Enter as its click.
}

void CPanelDlg::OnCancel() {
  // The close sequence hands the close request on as the cancel command: that one ends the
  // modal loop.
  if (closing_) {
    win::CDialog::OnCancel();
    return;
  }
  // Escape is "Abbrechen" while a run can be cancelled, and nothing otherwise; only the close
  // box, Alt+F4 and the window menu close the panel.
  if (run_in_progress_ && AbbrechenButton.IsWindowEnabled()) OnAbbrechen();
}

void CPanelDlg::OnMove(int x, int y) {
  Default();
  PreviousX = Settings.XKoord;
  PreviousY = Settings.YKoord;
  Settings.XKoord = x;
  Settings.YKoord = y;
  // The busy window goes with the panel; a minimise takes it along anyway, and the position
  // it reports is taken back by the size notification that follows.
  if (!IsIconic()) BusyWindow.KeepBesidePanel();
}

void CPanelDlg::OnSize(unsigned type, int, int) {
  Default();
  if (type != win::SIZE_MAXIMIZED && type != win::SIZE_MINIMIZED) return;
  // A minimise or maximise is told with a move first: take back what the move just recorded.
  Settings.XKoord = PreviousX;
  Settings.YKoord = PreviousY;
  // The panel has no maximise box; a maximise from elsewhere (or a full screen, which is the
  // same here) is undone. The remembered position is the client area's corner and the window
  // is placed by its outer one: the frame goes around the remembered corner, so the panel comes
  // back exactly where it was rather than one frame further down and right.
  if (type == win::SIZE_MAXIMIZED) {
    win::RECT outer{Settings.XKoord, Settings.YKoord, Settings.XKoord + 1, Settings.YKoord + 1};
    CalcWindowRect(&outer);
    SetWindowPos(nullptr, outer.left, outer.top, RememberedWidth, RememberedHeight, 0);
  }
}

IconOrigin CentredIconOrigin(const win::RECT& client, int icon_width, int icon_height) {
  return {(client.Width() - icon_width + 1) / 2, (client.Height() - icon_height + 1) / 2};
}

void CPanelDlg::OnPaint() {
  if (!IsIconic()) {
    win::CDialog::OnPaint();
    return;
  }
  win::CPaintDC dc(this);
  SendMessageA(win::WM_ICONERASEBKGND, dc.GetSafeHdc(), 0);
  win::RECT client;
  GetClientRect(&client);
  const IconOrigin at = CentredIconOrigin(client, win::GetSystemMetrics(win::SM_CXICON),
                                          win::GetSystemMetrics(win::SM_CYICON));
  dc.DrawIcon(at.x, at.y, PanelIcon);
}

win::HICON CPanelDlg::OnQueryDragIcon() {
  return PanelIcon;
}
