// SPDX-License-Identifier: GPL-3.0-or-later
// The wall-clock length of each automatic test on the simulated programmer in real time (one
// transfer 85 us), beside what its transfers come to at that pace. The strobes run until
// "Abbrechen": each is measured for one pass of its progress bar (cancelled at its 50th tick),
// and so is "Adressen".
//
//   automatic_tests_realtime [name ...]     names: Kabeltest BitToggle Adressen "CE Fast"
//                                           "OE Fast" "CE 100us" "CE 1ms" "CE 10ms" Light-Show
// All of them take about three minutes.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_panel.h"
#include "sim/simulated_programmer.h"

namespace {

struct Run {
  const char* name;
  void (CPanelDlg::*handler)();
  int cancel_at_pump;  // 0: runs to its end
  // The transfers the run makes at TimeBaseKorr 85.
  double transfers;
};

// One pass: 50 ticks. The cancel comes at the 50th pump, so the pass is whole.
constexpr int kOnePass = 50;

const Run kRuns[] = {
    {"Kabeltest", &CPanelDlg::OnKabeltest, 0, 100000.0 * 3 + 1},
    {"BitToggle", &CPanelDlg::OnBitToggle, 0, 25000.0 * 4 * 3 + 1},
    // 50 ticks of 10485 addresses (38 short of a pass), A8-A15 every 256 addresses and A16-A18
    // every 65536, and the return to address 0 on all three registers.
    {"Adressen", &CPanelDlg::OnAdressen, kOnePass, 524250.0 + 2048 + 8 + 3},
    {"CE Fast", &CPanelDlg::OnCeFast, kOnePass, 50000.0 * 2},
    {"OE Fast", &CPanelDlg::OnOeFast, kOnePass, 50000.0 * 2},
    {"CE 100us", &CPanelDlg::OnCe100us, kOnePass, 15000.0 * 4 + 1},
    {"CE 1ms", &CPanelDlg::OnCe1ms, kOnePass, 1500.0 * 24 + 1},
    {"CE 10ms", &CPanelDlg::OnCe10ms, kOnePass, 150.0 * 236 + 1},
    // Two DAC loads of 51 transfers; per step a write, 5883 for the wait and a write.
    {"Light-Show", &CPanelDlg::OnLightShow, 0, 2 * 51.0 + 31 * (5883 + 2)},
};

constexpr double kTransfer_s = 85e-6;

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> wanted(argv + 1, argv + argc);
  bench::PanelRig rig(argc, argv);
  bench::BarePanel& panel = rig.panel;
  sim::SimulatedProgrammer box;
  bench::UseProgrammer(box);
  SearchProgrammer();
  box.SetRealtime(true);
  std::printf("%-10s  %9s  %9s\n", "test", "measured", "expected");
  for (const Run& run : kRuns) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), run.name) == wanted.end())
      continue;
    if (run.cancel_at_pump != 0) bench::CancelAtPump(panel, run.cancel_at_pump);
    const std::uint64_t before = box.CompletedTransfers();
    const auto start = std::chrono::steady_clock::now();
    (panel.*run.handler)();
    const double wall_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-10s  %8.2fs  %8.2fs   (%llu transfers, %.0f expected)\n", run.name, wall_s,
                run.transfers * kTransfer_s,
                static_cast<unsigned long long>(box.CompletedTransfers() - before), run.transfers);
    std::fflush(stdout);
  }
  win::InstallPort(nullptr);
  return 0;
}
