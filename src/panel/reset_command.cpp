// SPDX-License-Identifier: GPL-3.0-or-later
// "Reset": back to idle and a fresh search for the programmer. Every supply relay opens, both
// levels go to 0, every socket pin box is unticked, and the search of the link brings all
// outputs to 0 and checks the data bus. It runs in its click, outside any run bracket: the
// panel stays enabled and no busy window is shown for it.
#include "link/link.h"
#include "panel/manual_panel.h"
#include "settings/notice.h"
#include "ui/panel_dlg.h"

void CPanelDlg::OnReset() {
  // Whatever was routed from the panel is about to be switched off.
  if (VccRouteCount > 0 || VppRouteCount > 0) RemoveBusyWindow();
  VccRouteCount = 0;
  VppRouteCount = 0;

  // As "VCC aus" and then "VPP aus", with both levels loaded only once every relay is open. A
  // programmer that does not answer shows its time-out message for each of these transfers.
  OpenVccRelays();
  OpenVppRelays();
  VccCode = 0;
  static_cast<void>(LoadSupplyDac());
  VppCode = 0;
  static_cast<void>(LoadSupplyDac());

  // From the program, not a click: the boxes' handlers do not run.
  UntickSocketBoxes(*this);
  // The search's messages and the reset's own come over a panel that shows nothing switched.
  ShowSwitchedSupplies();

  // The search zeroes every shadow first, whatever it then finds, and reports its own failure.
  if (SearchProgrammer() != kLinkOk) {
    Notice(kProgrammerNotFoundMessage);
    // The user may correct the port address or the time-out, then clicks "Reset" again.
    OnPrefs();
    return;
  }
  Notice(kProgrammerResetMessage);
}
