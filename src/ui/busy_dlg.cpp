// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/busy_dlg.h"

#include "platform/win/window_registry.h"
#include "settings/notice.h"
#include "settings/settings.h"
#include "ui/panel_dlg.h"

bool BusyWindowExists() {
  return win::FindWindowA(nullptr, BusyWindowTitle);
}

int CheckBusyWindow() {
  if (!BusyWindowExists()) return 0;
  Notice(kBusyWindowMessage);
  return kBusyWindowFound;
}

// ---- The window ----

namespace {

// Template 139 as the family draws it, shown as a tool window that never takes activation: it
// is not listed in the task bar or the pager, and the keyboard stays with the panel while it
// is up. Nothing of the convention (the title, when the window exists) changes with that.
const win::DialogTemplate& BusyWindowTemplate() {
  static const win::DialogTemplate busy = [] {
    const win::DialogTemplate* family = win::FindDialogTemplate(CBusyDlg::kTemplateId);
    win::DialogTemplate t = family ? *family : win::DialogTemplate{};
    t.ex_style |= win::WS_EX_TOOLWINDOW | win::WS_EX_NOACTIVATE;
    return t;
  }();
  return busy;
}

}  // namespace

CBusyDlg::CBusyDlg() : win::CDialog(BusyWindowTemplate(), nullptr) {
  // Every run makes the window and destroys it again: its Qt window is made once and shown
  // again for each run, which the family cannot tell from a new one (it goes with its title).
  KeepWindowBetweenLives();
}

CBusyDlg::~CBusyDlg() = default;

void CBusyDlg::DoDataExchange(win::CDataExchange* dx) {
  win::CDialog::DoDataExchange(dx);
}

bool CBusyDlg::OnInitDialog() {
  win::CDialog::OnInitDialog();
  SetWindowTextA(BusyWindowTitle);
  win::RECT own;
  GetWindowRect(&own);
  // Flags 0: the window also comes to the top and is activated, as the family expects of it.
  SetWindowPos(nullptr, Settings.XKoord + kOffsetX_px, Settings.YKoord + kOffsetY_px, own.Width(),
               own.Height(), 0);
  return true;
}

void CBusyDlg::OnClose() {
  // Ignored: the window is up exactly while its reason lasts (a run, a routed supply), and it
  // goes when that ends, not before.
}

void CBusyDlg::KeepBesidePanel() {
  if (!HasWindow()) return;
  SetWindowPos(nullptr, Settings.XKoord + kOffsetX_px, Settings.YKoord + kOffsetY_px, 0, 0,
               win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

void CBusyDlg::DrawAttention() {
  if (!HasWindow()) return;
  SetWindowPos(nullptr, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
  FlashWindow(true);
}

// ---- The panel's busy window ----

void CPanelDlg::ShowBusyWindow() {
  // A window that cannot be made is not noticed: the operation runs without it, and the
  // removal afterwards finds nothing to remove.
  static_cast<void>(BusyWindow.Create());
}

void CPanelDlg::RemoveBusyWindow() {
  static_cast<void>(BusyWindow.DestroyWindow());
}

bool CPanelDlg::NoSupplyRouted() const {
  return VccRouteCount == 0 && VppRouteCount == 0;
}

void CPanelDlg::ShowBusyWindowUnlessRouted() {
  if (NoSupplyRouted()) ShowBusyWindow();
}

void CPanelDlg::RemoveBusyWindowUnlessRouted() {
  if (NoSupplyRouted()) RemoveBusyWindow();
}
