// Click handlers whose subsystems are not written yet. Each control is bound and routed
// already; a click reaches its own handler here and does nothing. As a subsystem is written,
// its handlers move to its folder: the tests to diag/, the supply, pin and reset handlers to
// panel/, the preferences to settings/, the run bracket to ui/.
#include "ui/panel_dlg.h"

// Hardware group.
void CPanelDlg::OnKabeltest() {}
void CPanelDlg::OnBitToggle() {}
void CPanelDlg::OnAdressen() {}
void CPanelDlg::OnLightShow() {}

// Timing group.
void CPanelDlg::OnCeFast() {}
void CPanelDlg::OnCe100us() {}
void CPanelDlg::OnCe1ms() {}
void CPanelDlg::OnCe10ms() {}
void CPanelDlg::OnOeFast() {}
