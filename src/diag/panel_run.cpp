// SPDX-License-Identifier: GPL-3.0-or-later
#include "diag/panel_run.h"

#include "platform/framework/message_pump.h"
#include "settings/notice.h"

// The report box keeps its text; the findings go to its "Details" area, and a run with none
// shows the box as it always was.
void PanelRun::Report(const std::string& text, const std::string& details) {
  Notice(text, details);
}

// Painting, exposure, moves and pings; a click waits in the queue until the show is over. The
// panel shows the supply the show has switched on (VCC at 5.00 V, at last on pin 32).
void PanelRun::LookAfterWindows() {
  panel_.ShowSwitchedSupplies();
  win::PumpWindowSystemMessages();
}

int PanelRun::Finished(const checks::TestRecord& record) {
  if (panel_.TestRecorded) panel_.TestRecorded(record);
  return record.link_result;
}
