// SPDX-License-Identifier: GPL-3.0-or-later
// What the program's start-up reaches, replaced for one test: a fresh working directory of its
// own (where the settings file goes), the fake host (version, priority, driver), and the
// simulated programmer in instant mode, with its trace kept in memory, as the printer port.
// The program's process-wide state is put back to its start values before and after.
//
// Every UI test that opens the panel has one: the panel's initialisation is the program's
// start-up, and it must never reach the real machine or the test's own working directory.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>

#include "doubles/fake_host.h"
#include "host/os_detect.h"
#include "link/link.h"
#include "platform/framework/app.h"
#include "platform/port/port_io.h"
#include "scoped_link_state.h"
#include "scoped_working_directory.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "sim/simulated_programmer.h"

// Resets what the program keeps process-wide besides the link and the settings record (those
// are the ScopedLinkState's of the environment).
inline void ResetProgramState() {
  SettingsPath.clear();
  OsClass = 0;
  win::ClearQuitRequest();
}

class StartupEnvironment {
 public:
  StartupEnvironment() {
    ResetProgramState();
    // The driver's device opens: the host set-up has nothing to say.
    host_.driver_running = true;
    box_.SetMemoryTrace(true);
  }
  ~StartupEnvironment() {
    ResetProgramState();
    // Windows whose deletion had to wait for the end of their own event.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  StartupEnvironment(const StartupEnvironment&) = delete;
  StartupEnvironment& operator=(const StartupEnvironment&) = delete;

  sim::SimulatedProgrammer& box() { return box_; }
  win::FakeHost& host() { return host_; }
  const std::filesystem::path& directory() const { return directory_.path(); }

  std::filesystem::path SettingsFile() const { return directory_.path() / kSettingsFileName; }
  bool SettingsFileExists() const { return std::filesystem::exists(SettingsFile()); }
  // The settings file's text, or nothing when there is no file.
  std::optional<std::string> SettingsFileText() const {
    std::ifstream in(SettingsFile(), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteSettingsFile(const std::string& text) const {
    std::ofstream out(SettingsFile(), std::ios::binary | std::ios::trunc);
    out << text;
  }

  // The transfers the programmer completed, as (register, value), in order.
  std::vector<std::pair<int, int>> Transfers() const {
    std::vector<std::pair<int, int>> transfers;
    for (const sim::TraceEvent& e : box_.Trace())
      if (e.kind == sim::TraceKind::kReg) transfers.emplace_back(e.number, e.value);
    return transfers;
  }

 private:
  // The record as before the settings file is loaded: all zero.
  ScopedLinkState link_state_{SettingsRecord{}};
  ScopedWorkingDirectory directory_{"qs-startup"};
  win::ScopedFakeHost host_;
  sim::SimulatedProgrammer box_;
  win::ScopedPort port_{box_};
};
