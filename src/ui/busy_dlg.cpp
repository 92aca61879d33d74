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

CBusyDlg::CBusyDlg() : win::CDialog(kTemplateId, nullptr) {}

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
  Default();
}

// ---- The panel's busy window ----

void CPanelDlg::ShowBusyWindow() {
  // A window that cannot be made is not noticed: the operation runs without it, and the
  // removal afterwards finds nothing to remove.
  static_cast<void>(BusyWindow.Create(CBusyDlg::kTemplateId, nullptr));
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
