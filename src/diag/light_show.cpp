// SPDX-License-Identifier: GPL-3.0-or-later
// "Light-Show", run by the panel (checks/light_show.h). The show cannot be cancelled and no
// handler of the panel runs while it lasts; between its steps and within its waits the window
// system's own events are handled (painting, exposure, moves, pings), so the panel does not
// look hung for its 16 s. Mouse and keyboard input waits in the queue until the show is over,
// and then meets a panel that is still locked.
#include "checks/light_show.h"
#include "diag/panel_run.h"
#include "ui/panel_dlg.h"

int CPanelDlg::LightShow() {
  PanelRun run(*this);
  return run.Finished(checks::LightShow(run));
}
