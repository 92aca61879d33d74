// SPDX-License-Identifier: GPL-3.0-or-later
// What the window "Simulierter Brenner" costs the link: a whole "Kabeltest" (100000 bytes,
// each read back: 300001 transfers) clicked on a real panel on the offscreen platform, against
// the simulated programmer, once without the window and once with it open beside the panel,
// repainting itself from inside the port operations as it does in the program.
//
// The two sides are taken in one process, round by round: each round runs a cable test without
// the window, one with it and one without it again, in an order that turns from round to round,
// and gives one ratio, with / without (the mean of the round's two runs without). What is
// reported is the median of those paired ratios with the lowest and highest, so that a machine
// that slows down for a while moves both sides of a round and not the figure. The two runs
// without give the same ratio for two identical sides: how far this machine lets two equal
// runs differ.
//
// Printed, for each mode, a report for a reader and the figure for bench/run-all
// (bench/bench_figure.h): the median ratio with its spread, the goal (instant mode: at most
// 1.02; real time: 1.00 within half a per cent, at most 30 repaints a second), and as its floor
// the run without the window and the ratio of the two runs without.
//
//   simulator_window_bench [real-time rounds, default 1, 0: none] [instant rounds, default 61]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_figure.h"
#include "bench_panel.h"
#include "sim/simulated_programmer.h"
#include "simview/simulator_window.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double seconds = 0;
  double cpu_seconds = 0;
  int repaints = 0;
};

// One "Kabeltest" on a fresh box found by the search; with the window when `with_window`.
bool CableTest(bench::PanelRig& rig, bool realtime, bool with_window, Run& run) {
  sim::SimulatedProgrammer box;
  bench::UseProgrammer(box);
  SearchProgrammer();
  box.SetRealtime(realtime);
  std::unique_ptr<simview::SimulatorWindow> window;
  if (with_window) {
    // Nowhere to keep its place: the file name is empty, so nothing is written.
    window = std::make_unique<simview::SimulatorWindow>(box, "");
    window->ShowBeside(*rig.panel.widget());
  }
  // As a user finds the windows: shown, laid out and painted, nothing waiting in the queue.
  const Clock::time_point settle = Clock::now();
  while (Clock::now() - settle < std::chrono::milliseconds(60)) QApplication::processEvents();
  rig.boxes.texts.clear();
  const int repaints_before = window ? window->RepaintCount() : 0;
  const Clock::time_point start = Clock::now();
  const double cpu_start = bench::ThreadSeconds();
  rig.panel.OnKabeltest();
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu_seconds = bench::ThreadSeconds() - cpu_start;
  run.repaints = window ? window->RepaintCount() - repaints_before : 0;
  window.reset();
  win::InstallPort(nullptr);
  return rig.ReportedACleanCableTest();
}

struct Rounds {
  std::vector<double> without, with, ratios, noise, cpu_ratios;
  std::vector<double> repaints;
};

// `rounds` rounds of the three runs, each kind in each place of the turn as often as the
// others. False when a run did not end with its report.
bool Measure(bench::PanelRig& rig, bool realtime, int rounds, Rounds& r) {
  r = Rounds{};
  for (int round = 0; round < rounds; ++round) {
    Run runs[3];  // without, without again, with
    for (int place = 0; place < 3; ++place) {
      const int kind = (round + place) % 3;
      if (!CableTest(rig, realtime, kind == 2, runs[kind])) return false;
    }
    // The window's side against both runs without it: a run that follows one with the window
    // may gain or lose by it, and of the two runs without, the order turns so that one follows
    // a run with the window twice as often as the other.
    const double without = (runs[0].seconds + runs[1].seconds) / 2;
    const double cpu_without = (runs[0].cpu_seconds + runs[1].cpu_seconds) / 2;
    r.without.push_back(without);
    r.with.push_back(runs[2].seconds);
    r.ratios.push_back(runs[2].seconds / without);
    r.noise.push_back(runs[1].seconds / runs[0].seconds);
    r.cpu_ratios.push_back(runs[2].cpu_seconds / cpu_without);
    r.repaints.push_back(runs[2].repaints);
  }
  return true;
}

void Print(bool realtime, const Rounds& r) {
  const bench::Spread ratio = bench::SpreadOf(r.ratios);
  const bench::Spread noise = bench::SpreadOf(r.noise);
  const bench::Spread cpu = bench::SpreadOf(r.cpu_ratios);
  const double without = bench::SpreadOf(r.without).median;
  const double with = bench::SpreadOf(r.with).median;
  const double repaints = bench::SpreadOf(r.repaints).median;
  const int rounds = static_cast<int>(r.ratios.size());
  if (realtime) {
    std::printf(
        "Kabeltest, real-time mode: without the window %.2f s, with it %.2f s (medians), %.0f "
        "repaints a run, %.1f a second; processor time with / without %.3f (%.3f to %.3f)\n",
        without, with, repaints, repaints / with, cpu.median, cpu.min, cpu.max);
  } else {
    std::printf(
        "Kabeltest, instant mode: without the window %.1f ms, with it %.1f ms (medians), %.0f "
        "repaints a run; processor time with / without %.3f (%.3f to %.3f)\n",
        without * 1e3, with * 1e3, repaints, cpu.median, cpu.min, cpu.max);
  }
  bench::Figure figure;
  figure.rounds = rounds;
  figure.spread = ratio;
  const std::string noise_text = bench::Formatted("%.3f", noise.median) + " (" +
                                 bench::Formatted("%.3f", noise.min) + " to " +
                                 bench::Formatted("%.3f", noise.max) + ")";
  if (realtime) {
    const double per_second = repaints / with;
    figure.name = "Simulator window, real-time Kabeltest: with / without";
    figure.goal = "1.00 (<= 1.005), <= 30 repaints/s";
    figure.met = ratio.median <= 1.005 && per_second <= 30.0;
    figure.floor = bench::Formatted("without the window %.2f s", without) +
                   bench::Formatted(", %.1f repaints/s", per_second) + "; two runs without " +
                   noise_text;
  } else {
    figure.name = "Simulator window, instant Kabeltest: with / without";
    figure.goal = "<= 1.02";
    figure.met = ratio.median <= 1.02;
    figure.floor = bench::Formatted("without the window %.1f ms", without * 1e3) +
                   "; two runs without " + noise_text;
  }
  bench::ReportFigure(figure);
}

}  // namespace

int main(int argc, char** argv) {
  const int realtime_rounds = argc > 1 ? std::atoi(argv[1]) : 1;
  const int instant_rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 61;
  bench::PanelRig rig(argc, argv);

  Rounds r;
  if (!Measure(rig, false, instant_rounds, r)) {
    std::fprintf(stderr, "a cable test did not end with its report\n");
    return 1;
  }
  Print(false, r);
  if (realtime_rounds > 0) {
    if (!Measure(rig, true, realtime_rounds, r)) {
      std::fprintf(stderr, "a cable test did not end with its report\n");
      return 1;
    }
    Print(true, r);
  }
  return 0;
}
