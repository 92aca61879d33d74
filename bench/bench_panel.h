// SPDX-License-Identifier: GPL-3.0-or-later
// The main panel as the automatic-test benchmarks use it: a real window on the offscreen
// platform, bound to its controls but without the program's start-up (no settings file, no
// host set-up, no warning), on a simulated programmer found by the ordinary search. Message
// boxes are answered at once and their texts kept.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/link.h"
#include "platform/framework/app.h"
#include "platform/port/port_io.h"
#include "platform/win/message_box.h"
#include "settings/settings.h"
#include "ui/panel_dlg.h"

namespace bench {

class AnsweredBoxes final : public win::MessageBoxService {
 public:
  int Show(const std::string& text, unsigned) override {
    texts.push_back(text);
    return win::IDOK;
  }
  void Beep(unsigned) override {}
  std::vector<std::string> texts;
};

class BarePanel final : public CPanelDlg {
 protected:
  bool OnInitDialog() override { return win::CDialog::OnInitDialog(); }
};

// Offscreen unless the environment names a platform; the arguments outlive the application.
inline std::unique_ptr<QApplication> MakeApplication(int& argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  auto app = std::make_unique<QApplication>(argc, argv);
  win::PrepareApplicationLook();
  return app;
}

// What every benchmark of the panel's runs brings up, in this order: the application, its
// message boxes answered at once, and one panel, shown and painted once as a user finds it.
class PanelRig {
 public:
  PanelRig(int& argc, char** argv) : app_(MakeApplication(argc, argv)), installed_(boxes) {
    panel.Create();
    QApplication::processEvents();
  }
  ~PanelRig() { panel.DestroyWindow(); }
  PanelRig(const PanelRig&) = delete;
  PanelRig& operator=(const PanelRig&) = delete;

  // True when the boxes shown since `boxes.texts` was last cleared are one clean cable test's
  // report.
  bool ReportedACleanCableTest() const {
    return boxes.texts.size() == 1 && boxes.texts[0] == "Gesendete Bytes 100000\nLesefehler 0";
  }

 private:
  std::unique_ptr<QApplication> app_;

 public:
  AnsweredBoxes boxes;

 private:
  win::ScopedMessageBoxes installed_;

 public:
  BarePanel panel;
};

// The link's settings as the program has them after a load without a file, on `port`.
inline void UseProgrammer(win::PortIo& port) {
  win::InstallPort(&port);
  Settings = kDefaultSettings;
  SetLinkPorts(Settings.PortAdress);
}

// Clicks "Abbrechen" of `panel` at the `n`-th message pump from now.
inline void CancelAtPump(CPanelDlg& panel, int n) {
  auto left = std::make_shared<int>(n);
  auto probe = std::make_shared<std::function<void()>>();
  *probe = [&panel, left, probe] {
    if (--*left == 0) {
      panel.AbbrechenButton.Click();
      *probe = {};  // breaks the cycle
    } else {
      QMetaObject::invokeMethod(QCoreApplication::instance(), *probe, Qt::QueuedConnection);
    }
  };
  QMetaObject::invokeMethod(QCoreApplication::instance(), *probe, Qt::QueuedConnection);
}

}  // namespace bench
