// SPDX-License-Identifier: GPL-3.0-or-later
// A main panel with its window, for the panel tests: created modeless from template 102 so the
// test keeps the thread, destroyed with the test. Bare names of version files are looked for
// only in a fresh directory of the fixture's own, and message boxes are recorded, not shown.
// Its initialisation is the program's start-up: it runs on the simulated programmer and the
// fake host, in a working directory of the test's own (startup_environment.h).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QWidget>

#include "platform/framework/framework.h"
#include "platform/win/file_version.h"
#include "recording_message_boxes.h"
#include "startup_environment.h"
#include "ui/panel_dlg.h"

// The panel with a record of the click notifications that reached its message map, and its
// map opened up for inspection.
class RecordingPanel : public CPanelDlg {
 public:
  using CPanelDlg::ClickRoutes;
  std::vector<int> commands;

 protected:
  bool OnCommand(int control_id) override {
    commands.push_back(control_id);
    return CPanelDlg::OnCommand(control_id);
  }
};

class VersionDirectory {
 public:
  VersionDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qs-panel-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~VersionDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  VersionDirectory(const VersionDirectory&) = delete;
  VersionDirectory& operator=(const VersionDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // A program file named `name` whose version block holds `file_version`.
  void WriteProgram(const std::string& name, const std::string& file_version) const {
    win::VersionBlockContents contents;
    contents.file_version = {2, 3, 4, 0};
    contents.product_version = {2, 3, 4, 0};
    contents.language = 0x0407;
    contents.code_page = 0x04B0;
    contents.strings = {{"FileVersion", file_version}};
    const std::vector<std::uint8_t> bytes =
        win::EmbeddableVersionBlock(win::BuildVersionBlock(contents));
    std::ofstream out(path_ / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::filesystem::path path_;
};

class PanelTest : public ::testing::Test {
 protected:
  PanelTest() : search_({versions_.path()}) {}

  // Creates the panel's window; OnInitDialog has run when it returns.
  RecordingPanel& OpenPanel() {
    panel_ = std::make_unique<RecordingPanel>();
    EXPECT_TRUE(panel_->Create());
    return *panel_;
  }

  void TearDown() override {
    if (panel_) panel_->DestroyWindow();
    panel_.reset();
  }

  QWidget* Control(int control_id) const { return panel_->ControlWidget(control_id); }

  StartupEnvironment startup_;
  VersionDirectory versions_;
  win::ScopedVersionSearchDirectories search_;
  ScopedRecordingMessageBoxes boxes_;
  std::unique_ptr<RecordingPanel> panel_;
};
