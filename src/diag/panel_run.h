// SPDX-License-Identifier: GPL-3.0-or-later
// The panel as the runner of its automatic tests (checks/): the progress bar with its scaler
// and message pump, "Abbrechen", the report box through Notice, and the windows looked after
// through the light show.
#pragma once

#include <cstdint>
#include <string>

#include "checks/report.h"
#include "checks/run_context.h"
#include "ui/panel_dlg.h"

class PanelRun final : public checks::RunContext {
 public:
  explicit PanelRun(CPanelDlg& panel) : panel_(panel) {}

  void PrepareProgress(std::uint32_t total) override { panel_.PrepareProgress(total); }
  void StepProgress() override { panel_.StepProgress(); }
  void RestartProgress() override { panel_.Progress.SetPos(0); }
  std::int32_t CancelRequested() const override { return panel_.CancelRequested; }
  void Report(const std::string& text, const std::string& details) override;
  void LookAfterWindows() override;

  // A test has run: the panel's listener is told its record; returns its link result.
  int Finished(const checks::TestRecord& record);

 private:
  CPanelDlg& panel_;
};
