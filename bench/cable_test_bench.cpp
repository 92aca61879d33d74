// SPDX-License-Identifier: GPL-3.0-or-later
// A whole "Kabeltest" (100000 bytes, each read back) clicked on a real panel, against the
// simulated programmer in instant mode, and the share of its time spent outside the port
// operations: in the test loop, the progress steps, the message pumps, the busy window and the
// report.
//
// The port operations of the run are its transfers: the writes of the bytes and their
// read-backs, each a full handshake. The same transfers are made again, bare, by a loop that
// does nothing else, on a fresh simulator brought to the same state by the same search; the
// simulator is deterministic, so the bare loop costs what the transfers of the run cost, and
// the rest of the run's time is the test's own. Times are wall-clock times: the run may wait
// (the busy window's registry file is written to a disk where the session has no memory file
// system for it), and a wait is a cost the user sees. Each round times one run and one bare
// loop, in
// turns (the run first in one round, the loop first in the next), and gives one share:
// (run - loop) / run. The figure is the median share of the rounds, with the smallest and the
// largest.
//
// Single rounds swing by tens of per cent on a shared machine (other programs on the processor,
// their use of the caches and memory); the median of many settles.
//
//   cable_test_bench [rounds]      (61 by default, a round about 0.2 s)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_figure.h"
#include "bench_panel.h"
#include "sim/simulated_programmer.h"

namespace {

constexpr std::uint32_t kBytes = 100000;
constexpr int kDefaultRounds = 61;
constexpr double kGoalPercent = 2.0;

// One "Kabeltest" clicked on the panel; the time it took, or a negative one when it did
// not end with its clean report.
double TimeRun(bench::PanelRig& rig, sim::SimulatedProgrammer& box, std::uint64_t& transfers,
               std::uint64_t& now_ns) {
  bench::UseProgrammer(box);
  SearchProgrammer();
  const std::uint64_t before = box.CompletedTransfers();
  rig.boxes.texts.clear();
  const double start = bench::WallSeconds();
  rig.panel.OnKabeltest();
  const double seconds = bench::WallSeconds() - start;
  transfers = box.CompletedTransfers() - before;
  now_ns = box.NowNs();
  win::InstallPort(nullptr);
  return rig.ReportedACleanCableTest() ? seconds : -1;
}

// The same transfers, bare.
double TimeBare(sim::SimulatedProgrammer& box, std::uint64_t& transfers, std::uint64_t& now_ns) {
  bench::UseProgrammer(box);
  SearchProgrammer();
  const std::uint64_t before = box.CompletedTransfers();
  std::uint32_t sink = 0;
  // The transfer as the test's code calls it: the compiler may copy an inline function into
  // a small loop of its own where it calls it out of line elsewhere, and the two loops must
  // run the same transfer code.
  int (*volatile write_reg)(std::uint8_t, std::uint32_t) = &WriteReg;
  const double start = bench::WallSeconds();
  for (std::uint32_t n = 0; n < kBytes; ++n) {
    write_reg(reg::kData, static_cast<std::uint8_t>(n));
    sink += ReadBack();
  }
  write_reg(reg::kData, 0);
  const double seconds = bench::WallSeconds() - start;
  transfers = box.CompletedTransfers() - before;
  now_ns = box.NowNs();
  win::InstallPort(nullptr);
  return sink != 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  // One panel for every round, painted once before the first, as a user finds it.
  bench::PanelRig rig(argc, argv);
  std::vector<double> shares, runs_ms, bares_ms;
  for (int round = 0; round < rounds; ++round) {
    double run_s = 0, bare_s = 0;
    std::uint64_t run_transfers = 0, bare_transfers = 0, run_now = 0, bare_now = 0;
    for (int side = 0; side < 2; ++side) {
      const bool run_side = (side == 0) == (round % 2 == 0);
      if (run_side) {
        sim::SimulatedProgrammer box;
        run_s = TimeRun(rig, box, run_transfers, run_now);
      } else {
        sim::SimulatedProgrammer box;
        bare_s = TimeBare(box, bare_transfers, bare_now);
      }
    }
    if (run_s < 0) {
      std::fprintf(stderr, "the cable test did not end with its report\n");
      return 1;
    }
    if (bare_s < 0 || bare_transfers != run_transfers || bare_now != run_now) {
      std::fprintf(stderr, "the bare transfers went their own way\n");
      return 1;
    }
    shares.push_back(100.0 * (run_s - bare_s) / run_s);
    runs_ms.push_back(run_s * 1e3);
    bares_ms.push_back(bare_s * 1e3);
  }
  const bench::Spread run = bench::SpreadOf(runs_ms);
  const bench::Spread bare = bench::SpreadOf(bares_ms);
  std::printf("cable test: whole run %.1f ms, its transfers alone %.1f ms (medians)\n", run.median,
              bare.median);
  bench::Figure figure;
  figure.name = "Kabeltest, share outside the port operations (instant simulator)";
  figure.goal = "< 2 %";
  figure.spread = bench::SpreadOf(shares);
  figure.met = figure.spread.median < kGoalPercent;
  figure.format = "%.1f %%";
  figure.floor = "the same transfers bare, " + bench::Formatted("%.1f ms", bare.median);
  figure.rounds = rounds;
  bench::ReportFigure(figure);
  return 0;
}
