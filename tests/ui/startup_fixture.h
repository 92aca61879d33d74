// SPDX-License-Identifier: GPL-3.0-or-later
// The program run as a whole, for the start-up, close and preferences tests: CPanelApp's
// InitInstance inside the test's application object, the panel shown modally, on the simulated
// programmer and the fake host, in a working directory of the test's own. Every message box
// is a real one, and every box and modal dialog is answered by the test (ModalAnswerer).
//
//   answerer_.ExpectMessageBox();                       // the start-up warning
//   ExpectIdlePanel([&](CPanelDlg& panel) { ... });     // the panel, idle; closed afterwards
//   EXPECT_EQ(RunProgram(), 0);
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "modal_answerer.h"
#include "panel_fixture.h"
#include "platform/framework/framework.h"
#include "platform/win/profile.h"
#include "recording_port.h"  // kDacLoadTransfers
#include "startup_environment.h"
#include "ui/busy_dlg.h"
#include "ui/panel_app.h"
#include "ui/panel_dlg.h"
#include "ui/prefs_dlg.h"

// ---- The programmer's transfers, as the simulator's trace shows them ----

inline constexpr int kDacRegister = 4;

inline void AppendDacLoad(std::vector<int>& registers) {
  registers.insert(registers.end(), kDacLoadTransfers, kDacRegister);
}

// The registers a search that finds a healthy programmer writes, in order: the two 8255
// control words, every output to 0, both supply levels to 0, then the data-bus check (a test
// byte and its read-back through registers 4 and 8, three times) and the bus back to 0.
inline std::vector<int> SearchRegisters() {
  std::vector<int> r{12, 14, 6, 2, 0, 8, 4};
  AppendDacLoad(r);
  AppendDacLoad(r);
  for (int i = 0; i < 3; ++i) r.insert(r.end(), {10, 4, 8});
  r.push_back(10);
  return r;
}

// The registers the switch-off writes, in order: data bus, VPP level, VPP relays, VCC relays,
// the VCC pin-32 relay, A16-A19, A0-A7, A8-A15, VCC level, register 4.
inline std::vector<int> SwitchOffRegisters() {
  std::vector<int> r{10};
  AppendDacLoad(r);
  r.insert(r.end(), {8, 0, 8, 0, 6, 2});
  AppendDacLoad(r);
  r.push_back(4);
  return r;
}

inline std::vector<int> RegistersOf(const std::vector<std::pair<int, int>>& transfers,
                                    std::size_t from = 0) {
  std::vector<int> registers;
  for (std::size_t i = from; i < transfers.size(); ++i) registers.push_back(transfers[i].first);
  return registers;
}

// The values written to `reg`, in order.
inline std::vector<int> ValuesOf(const std::vector<std::pair<int, int>>& transfers, int reg,
                                 std::size_t from = 0) {
  std::vector<int> values;
  for (std::size_t i = from; i < transfers.size(); ++i)
    if (transfers[i].first == reg) values.push_back(transfers[i].second);
  return values;
}

inline std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class StartupTest : public ::testing::Test {
 protected:
  StartupTest() : search_({versions_.path()}) {
    versions_.WriteProgram("quandelscope", "2, 3, 4, 0");
  }

  // Runs the program; its exit code.
  int RunProgram() { return win::RunInstance(app_); }

  // The next modal window is the panel. `in_panel` runs inside its modal loop; afterwards the
  // panel is asked to close (a close request, as the close box makes), which must end it.
  void ExpectIdlePanel(std::function<void(CPanelDlg&)> in_panel = {}) {
    answerer_.ExpectDialog("the panel", [in_panel = std::move(in_panel)](win::CDialog& dialog) {
      auto& panel = static_cast<CPanelDlg&>(dialog);
      if (in_panel) in_panel(panel);
      panel.SendMessageA(win::WM_CLOSE);
    });
  }
  // The next modal window is the panel; `in_panel` must end it.
  void ExpectPanel(std::function<void(CPanelDlg&)> in_panel) {
    answerer_.ExpectDialog("the panel", [in_panel = std::move(in_panel)](win::CDialog& dialog) {
      in_panel(static_cast<CPanelDlg&>(dialog));
    });
  }
  // The next modal window is the preferences dialog; `in_prefs` fills it in and must end it
  // (by default "OK" with what it shows).
  void ExpectPrefs(std::function<void(win::CDialog&)> in_prefs = {}) {
    answerer_.ExpectDialog("Einstellungen", [in_prefs = std::move(in_prefs)](win::CDialog& prefs) {
      EXPECT_EQ(prefs.GetWindowTextA(), "Einstellungen");
      if (in_prefs) {
        in_prefs(prefs);
      } else {
        ClickControl(prefs, win::IDOK);
      }
    });
  }

  // A value of the settings file as the profile functions read it, -1 when it is missing.
  int SavedInt(const char* section, const char* key) const {
    return win::GetPrivateProfileIntA(section, key, -1, env_.SettingsFile().string().c_str());
  }

  std::string SavedText(const char* section, const char* key) const {
    char text[260] = {};
    win::GetPrivateProfileStringA(section, key, "", text, sizeof text,
                                  env_.SettingsFile().string().c_str());
    return text;
  }

  // The texts of the message boxes shown so far, in order.
  std::vector<std::string> Messages() const { return answerer_.MessageTexts(); }

  StartupEnvironment env_;
  VersionDirectory versions_;
  win::ScopedVersionSearchDirectories search_;
  ScopedQtMessageBoxes qt_boxes_;
  ModalAnswerer answerer_;
  CPanelApp app_;
};
