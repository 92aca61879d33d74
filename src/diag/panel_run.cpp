#include "diag/panel_run.h"

#include "platform/framework/message_pump.h"
#include "settings/notice.h"

void PanelRun::Report(const std::string& text, const std::string&) {
  Notice(text);
}

// Painting, exposure, moves and pings; a click waits in the queue until the show is over.
void PanelRun::LookAfterWindows() {
  win::PumpWindowSystemMessages();
}
