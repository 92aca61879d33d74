// SPDX-License-Identifier: GPL-3.0-or-later
// What the findings cost a "Kabeltest": the share of its time spent outside the port operations
// with every byte kept for the findings, against the same run that only counts its errors; on
// a healthy box, and on one with D3 stuck at 0, where half the bytes come back wrong and the
// findings have something to work out.
//
// Each round makes three sides, in turns (each round starts with the next one): the test run
// by the panel's runner with its bytes kept, the same without, and the bare transfers of a run
// alone, each on a fresh simulator brought up by the same search. The simulator is
// deterministic, so the bare loop costs what the transfers of a run cost, and the rest of a
// run's time is the test's own (as in cable_test_bench.cpp). Times are the thread's processor
// time. A round gives two shares, (run - bare) / run, and their ratio, kept over not kept; the
// figure is the median of the ratios of the rounds, with the smallest and largest. The shares
// are small, so their ratio swings with every disturbance of a round; the median ratio of the
// whole runs, kept over not kept, goes beside it. A second figure times what the findings add
// by itself, with no transfer around it (the bytes of a run kept and worked out), as a share of
// the run without them: it needs no subtraction of two noisy times.
//
//   findings_bench [rounds]      (41 by default)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_figure.h"
#include "bench_panel.h"
#include "checks/bus_findings.h"
#include "checks/bus_tests.h"
#include "diag/panel_run.h"
#include "sim/simulated_programmer.h"

namespace {

constexpr std::uint32_t kBytes = 100000;
constexpr int kDefaultRounds = 41;
// Keeping the bytes must not raise the share measurably.
constexpr double kGoalRatio = 1.1;
// By themselves, the findings take less than a tenth of the 2 % the cable test's share outside
// the port operations may come to (cable_test_bench.cpp).
constexpr double kGoalAlonePercent = 0.2;

struct Box {
  const char* name;
  std::uint8_t stuck_low;
  const char* report;
};

// One whole test on a fresh box, its processor time; negative when it did not end with the
// report and the findings it should.
double TimeTest(bench::PanelRig& rig, PanelRun& run, const Box& box, checks::KeepBytes keep) {
  sim::SimulatedProgrammer programmer;
  bench::UseProgrammer(programmer);
  SearchProgrammer();
  programmer.SetDataStuckLow(box.stuck_low);
  rig.boxes.texts.clear();
  const double start = bench::ThreadSeconds();
  const checks::TestRecord record = checks::CableTest(run, keep);
  const double seconds = bench::ThreadSeconds() - start;
  win::InstallPort(nullptr);
  const bool findings_as_asked =
      record.findings.empty() == (keep == checks::KeepBytes::kNo || box.stuck_low == 0);
  const bool reported = rig.boxes.texts.size() == 1 && rig.boxes.texts[0] == box.report;
  return record.sent == kBytes && findings_as_asked && reported ? seconds : -1;
}

// The same transfers, bare.
double TimeBare(const Box& box) {
  sim::SimulatedProgrammer programmer;
  bench::UseProgrammer(programmer);
  SearchProgrammer();
  programmer.SetDataStuckLow(box.stuck_low);
  std::uint32_t sink = 0;
  // The transfer as the test's code calls it, out of line (see cable_test_bench.cpp).
  int (*volatile write_reg)(std::uint8_t, std::uint32_t) = &WriteReg;
  const double start = bench::ThreadSeconds();
  for (std::uint32_t n = 0; n < kBytes; ++n) {
    write_reg(reg::kData, static_cast<std::uint8_t>(n));
    sink += ReadBack();
  }
  write_reg(reg::kData, 0);
  const double seconds = bench::ThreadSeconds() - start;
  win::InstallPort(nullptr);
  return sink != 0 ? seconds : -1;
}

// What keeping the bytes of one run and working out their findings costs by itself, without
// the transfers: the bytes of a run as the box gives them back, kept and analysed.
double TimeFindingsAlone(const Box& box) {
  const double start = bench::ThreadSeconds();
  checks::BusRecord record;
  for (std::uint32_t n = 0; n < kBytes; ++n) {
    const auto sent = static_cast<std::uint8_t>(n);
    record.Keep(sent, static_cast<std::uint8_t>(sent & ~box.stuck_low));
  }
  const std::vector<checks::Finding> findings = checks::BusFindings(record, {});
  const double seconds = bench::ThreadSeconds() - start;
  return findings.empty() == (box.stuck_low == 0) ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  bench::PanelRig rig(argc, argv);
  PanelRun run(rig.panel);
  const Box boxes[] = {
      {"healthy box", 0x00, "Gesendete Bytes 100000\nLesefehler 0"},
      {"D3 stuck at 0", 0x08, "Gesendete Bytes 100000\nLesefehler 50000"},
  };
  for (const Box& box : boxes) {
    std::vector<double> ratios, kept_shares, not_kept_shares, run_ratios, alone_shares,
        not_kept_times;
    for (int round = 0; round < rounds; ++round) {
      double kept_s = 0, not_kept_s = 0, bare_s = 0;
      for (int side = 0; side < 3; ++side) {
        switch ((round + side) % 3) {
          case 0:
            kept_s = TimeTest(rig, run, box, checks::KeepBytes::kYes);
            break;
          case 1:
            not_kept_s = TimeTest(rig, run, box, checks::KeepBytes::kNo);
            break;
          default:
            bare_s = TimeBare(box);
            break;
        }
      }
      const double alone_s = TimeFindingsAlone(box);
      if (kept_s < 0 || not_kept_s < 0 || bare_s < 0 || alone_s < 0) {
        std::fprintf(stderr, "a run on the %s did not end as it should\n", box.name);
        return 1;
      }
      const double kept = (kept_s - bare_s) / kept_s;
      const double not_kept = (not_kept_s - bare_s) / not_kept_s;
      kept_shares.push_back(100.0 * kept);
      not_kept_shares.push_back(100.0 * not_kept);
      ratios.push_back(kept / not_kept);
      run_ratios.push_back(kept_s / not_kept_s);
      alone_shares.push_back(100.0 * alone_s / not_kept_s);
      not_kept_times.push_back(not_kept_s);
    }
    const bench::Spread kept = bench::SpreadOf(kept_shares);
    const bench::Spread not_kept = bench::SpreadOf(not_kept_shares);
    bench::Figure figure;
    figure.name =
        std::string("Kabeltest, share outside the port operations, bytes kept / not kept (") +
        box.name + ")";
    figure.goal = "<= " + bench::Formatted("%.2f", kGoalRatio);
    figure.spread = bench::SpreadOf(ratios);
    figure.met = figure.spread.median <= kGoalRatio;
    figure.format = "%.2f";
    figure.floor = "shares " + bench::Formatted("%.2f %%", kept.median) + " kept, " +
                   bench::Formatted("%.2f %%", not_kept.median) +
                   " not kept (medians); whole runs kept / not kept " +
                   bench::Formatted("%.3f", bench::SpreadOf(run_ratios).median);
    figure.rounds = rounds;
    bench::ReportFigure(figure);

    bench::Figure alone;
    alone.name = std::string("Kabeltest, its bytes kept and their findings alone, of a run (") +
                 box.name + ")";
    alone.goal = "< " + bench::Formatted("%.1f %%", kGoalAlonePercent);
    alone.spread = bench::SpreadOf(alone_shares);
    alone.met = alone.spread.median < kGoalAlonePercent;
    alone.format = "%.3f %%";
    alone.floor = "the run without them, " +
                  bench::Formatted("%.1f ms", 1e3 * bench::SpreadOf(not_kept_times).median);
    alone.rounds = rounds;
    bench::ReportFigure(alone);
  }
  return 0;
}
