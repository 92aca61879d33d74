// The busy window: a small window titled "QuelvaronDevil" that tells the programs of the
// family that this program is using the programmer. One object, a member of the panel, whose
// window is created and destroyed many times.
#pragma once

#include "platform/framework/framework.h"

class CBusyDlg : public win::CDialog {
 public:
  static constexpr int kTemplateId = 139;

  CBusyDlg();
  ~CBusyDlg() override;

 protected:
  void DoDataExchange(win::CDataExchange* dx) override;
  bool OnInitDialog() override;
  // A close request takes the window's default course.
  void OnClose() override;
};
