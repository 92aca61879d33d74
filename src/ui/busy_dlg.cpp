#include "ui/busy_dlg.h"

CBusyDlg::CBusyDlg() : win::CDialog(kTemplateId, nullptr) {}

CBusyDlg::~CBusyDlg() = default;

void CBusyDlg::DoDataExchange(win::CDataExchange* dx) {
  win::CDialog::DoDataExchange(dx);
}

bool CBusyDlg::OnInitDialog() {
  win::CDialog::OnInitDialog();
  return true;
}

void CBusyDlg::OnClose() {
  Default();
}
