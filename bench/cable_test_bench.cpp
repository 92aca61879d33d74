// A whole "Kabeltest" (100000 bytes, each read back) clicked on a real panel, against the
// simulated programmer in instant mode, and the share of its time spent outside the port
// operations: in the test loop, the progress steps, the message pumps and the report.
//
// The port operations of the run are its transfers: the writes of the bytes and their
// read-backs, each a full handshake. The same transfers are made again, bare, by a loop that
// does nothing else, on a fresh simulator brought to the same state by the same search; the
// simulator is deterministic, so the bare loop costs what the transfers of the run cost, and
// the rest of the run's time is the test's own. Each is the best of nine. Printed on one line:
//   outside the port operations: 3.2 %
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>

#include "bench_panel.h"
#include "sim/simulated_programmer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBytes = 100000;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  // One panel for every round, painted once before the first, as a user finds it.
  bench::PanelRig rig(argc, argv);
  bench::BarePanel& panel = rig.panel;
  constexpr int kRounds = 9;
  double best_run_s = 1e9, best_bare_s = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    sim::SimulatedProgrammer box;
    bench::UseProgrammer(box);
    SearchProgrammer();
    const std::uint64_t before_run = box.CompletedTransfers();
    rig.boxes.texts.clear();
    const Clock::time_point run_start = Clock::now();
    panel.OnKabeltest();
    best_run_s = std::min(best_run_s, Seconds(run_start));
    if (!rig.ReportedACleanCableTest()) {
      std::fprintf(stderr, "the cable test did not end with its report\n");
      return 1;
    }

    sim::SimulatedProgrammer bare_box;
    bench::UseProgrammer(bare_box);
    SearchProgrammer();
    const std::uint64_t before_bare = bare_box.CompletedTransfers();
    std::uint32_t sink = 0;
    // The transfer as the test's code calls it: the compiler may copy an inline function into
    // a small loop of its own where it calls it out of line elsewhere, and the two loops must
    // run the same transfer code.
    int (*volatile write_reg)(std::uint8_t, std::uint32_t) = &WriteReg;
    const Clock::time_point bare_start = Clock::now();
    for (std::uint32_t n = 0; n < kBytes; ++n) {
      write_reg(reg::kData, static_cast<std::uint8_t>(n));
      sink += ReadBack();
    }
    write_reg(reg::kData, 0);
    best_bare_s = std::min(best_bare_s, Seconds(bare_start));
    if (bare_box.CompletedTransfers() - before_bare != box.CompletedTransfers() - before_run ||
        bare_box.NowNs() != box.NowNs() || sink == 0) {
      std::fprintf(stderr, "the bare transfers went their own way\n");
      return 1;
    }
    win::InstallPort(nullptr);
  }
  const double outside = 100.0 * (best_run_s - best_bare_s) / best_run_s;
  std::printf("cable test: whole run %.1f ms, its transfers alone %.1f ms\n", best_run_s * 1e3,
              best_bare_s * 1e3);
  std::printf("outside the port operations: %.1f %%\n", std::max(outside, 0.0));
  return 0;
}
