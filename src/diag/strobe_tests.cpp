// The strobes of the "Timing" group, run by the panel (checks/strobes.h) until "Abbrechen".
#include "checks/strobes.h"
#include "diag/panel_run.h"
#include "ui/panel_dlg.h"

int CPanelDlg::FastStrobe(int selector) {
  PanelRun run(*this);
  return checks::FastStrobe(run, selector).link_result;
}

int CPanelDlg::TimedStrobe100us() {
  PanelRun run(*this);
  return checks::TimedStrobe100us(run).link_result;
}

int CPanelDlg::TimedStrobe1ms() {
  PanelRun run(*this);
  return checks::TimedStrobe1ms(run).link_result;
}

int CPanelDlg::TimedStrobe10ms() {
  PanelRun run(*this);
  return checks::TimedStrobe10ms(run).link_result;
}
