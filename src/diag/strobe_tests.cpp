// SPDX-License-Identifier: GPL-3.0-or-later
// The strobes of the "Timing" group, run by the panel (checks/strobes.h) until "Abbrechen".
#include "checks/strobes.h"
#include "diag/panel_run.h"
#include "ui/panel_dlg.h"

int CPanelDlg::FastStrobe(int selector) {
  PanelRun run(*this);
  return run.Finished(checks::FastStrobe(run, selector));
}

int CPanelDlg::TimedStrobe100us() {
  PanelRun run(*this);
  return run.Finished(checks::TimedStrobe100us(run));
}

int CPanelDlg::TimedStrobe1ms() {
  PanelRun run(*this);
  return run.Finished(checks::TimedStrobe1ms(run));
}

int CPanelDlg::TimedStrobe10ms() {
  PanelRun run(*this);
  return run.Finished(checks::TimedStrobe10ms(run));
}
