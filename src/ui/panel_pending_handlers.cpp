// Click handlers whose subsystems are not written yet. Each control is bound and routed
// already; a click reaches its own handler here and does nothing. As a subsystem is written,
// its handlers move to its folder: the tests to diag/, the supply, pin and reset handlers to
// panel/, the preferences to settings/, the run bracket to ui/.
#include "ui/panel_dlg.h"

// Hardware group.
void CPanelDlg::OnReset() {}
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

// VCC group.
void CPanelDlg::OnVcc8V50() {}
void CPanelDlg::OnVcc5V00() {}
void CPanelDlg::OnVcc4V25() {}
void CPanelDlg::OnVcc3V30() {}
void CPanelDlg::OnVccPin32() {}
void CPanelDlg::OnVccPin30() {}
void CPanelDlg::OnVccPin28() {}
void CPanelDlg::OnVccPin26() {}
void CPanelDlg::OnVccPin20() {}
void CPanelDlg::OnVccAus() {}

// VPP group.
void CPanelDlg::OnVpp21V0() {}
void CPanelDlg::OnVpp17V0() {}
void CPanelDlg::OnVpp8V50() {}
void CPanelDlg::OnVpp5V00() {}
void CPanelDlg::OnVppPin1() {}
void CPanelDlg::OnVppPin3() {}
void CPanelDlg::OnVppPin6() {}
void CPanelDlg::OnVppPin8() {}
void CPanelDlg::OnVppPin24() {}
void CPanelDlg::OnVppPin26() {}
void CPanelDlg::OnVppAus() {}

// "Sockel 1 Pins".
void CPanelDlg::SocketBoxClicked(int) {}
