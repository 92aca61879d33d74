// SPDX-License-Identifier: GPL-3.0-or-later
// The frame around every automatic test, and the two services a test uses while it runs: the
// progress bar with its scaler, which is the only place a run dispatches messages, and the
// cancel flag that "Abbrechen" sets.
//
// A test runs inside the click handler of its button, on the window thread. While it runs,
// every control of the panel but "Abbrechen" is disabled, and messages are dispatched only when
// the bar moves on (at most 50 times a pass): then the panel repaints, follows moves, refuses
// the close request (a run is under way) and takes the click on "Abbrechen", which the test
// sees at its next step.
#include "host/os_detect.h"
#include "platform/framework/message_pump.h"
#include "ui/panel_dlg.h"

void CPanelDlg::RunBracket(const std::function<void()>& test, RunPriority priority) {
  AbbrechenButton.EnableWindow(true);
  DisableRunControls();
  ShowBusyWindowUnlessRouted();
  if (priority == RunPriority::kRaised) static_cast<void>(RaisePriority());
  run_in_progress_ = true;
  test();
  run_in_progress_ = false;
  // Normal from here on, whatever the start-up raised.
  if (priority == RunPriority::kRaised) static_cast<void>(NormalPriority());
  RemoveBusyWindowUnlessRouted();
  EnableRunControls();
  AbbrechenButton.EnableWindow(false);
  CancelRequested = 0;
}

void CPanelDlg::LightShowBracket() {
  DisableRunControls();
  ShowBusyWindowUnlessRouted();
  run_in_progress_ = true;
  static_cast<void>(LightShow());
  // The clicks and keys that waited through the show meet a panel that is still locked, and
  // a close request is still refused: none of them starts anything now.
  win::PumpWaitingMessages();
  run_in_progress_ = false;
  RemoveBusyWindowUnlessRouted();
  EnableRunControls();
}

void CPanelDlg::PrepareProgress(std::uint32_t total) {
  const std::uint32_t upper = Scaler.Prepare(total);
  Progress.SetRange(0, static_cast<short>(upper));
}

void CPanelDlg::StepProgress() {
  if (!Scaler.CountStep()) return;
  // Messages first, then the bar: a repaint the pump brings shows the position before this
  // tick, the next one shows it.
  PumpMessages();
  Progress.SetPos(Scaler.NextTick());
}

void CPanelDlg::PumpMessages() {
  win::PumpWaitingMessages();
}

// ---- The bracketed buttons ----

void CPanelDlg::OnKabeltest() {
  RunBracket([this] { CableTest(); }, RunPriority::kAsIs);
}

void CPanelDlg::OnBitToggle() {
  RunBracket([this] { BitToggleTest(); }, RunPriority::kAsIs);
}

void CPanelDlg::OnAdressen() {
  RunBracket([this] { AddressWalk(); }, RunPriority::kAsIs);
}

void CPanelDlg::OnCeFast() {
  RunBracket([this] { FastStrobe(1); }, RunPriority::kRaised);
}

void CPanelDlg::OnOeFast() {
  RunBracket([this] { FastStrobe(0); }, RunPriority::kRaised);
}

void CPanelDlg::OnCe100us() {
  RunBracket([this] { TimedStrobe100us(); }, RunPriority::kRaised);
}

void CPanelDlg::OnCe1ms() {
  RunBracket([this] { TimedStrobe1ms(); }, RunPriority::kRaised);
}

void CPanelDlg::OnCe10ms() {
  RunBracket([this] { TimedStrobe10ms(); }, RunPriority::kRaised);
}

void CPanelDlg::OnLightShow() {
  LightShowBracket();
}
