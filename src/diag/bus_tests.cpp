// SPDX-License-Identifier: GPL-3.0-or-later
// The bus tests of the "Hardware" group, run by the panel: "Kabeltest", "BitToggle" and
// "Adressen" (checks/bus_tests.h), with the panel's bar, "Abbrechen" and report box.
#include "checks/bus_tests.h"
#include "diag/panel_run.h"
#include "ui/panel_dlg.h"

int CPanelDlg::CableTest() {
  PanelRun run(*this);
  return run.Finished(checks::CableTest(run));
}

int CPanelDlg::BitToggleTest() {
  PanelRun run(*this);
  return run.Finished(checks::BitToggleTest(run));
}

void CPanelDlg::AddressWalk() {
  PanelRun run(*this);
  run.Finished(checks::AddressWalk(run));
}
