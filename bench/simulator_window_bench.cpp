// What the window "Simulierter Brenner" costs the link: a whole "Kabeltest" (100000 bytes,
// each read back: 300001 transfers) clicked on a real panel on the offscreen platform, against
// the simulated programmer, once without the window and once with it open beside the panel,
// repainting itself from inside the port operations as it does in the program.
//
// The two sides are taken in one process, round by round: each round runs both, in turns first
// (without, with; then with, without), and gives one ratio, with / without. What is reported
// is the median of those paired ratios with the lowest and highest, so that a machine that
// slows down for a while moves both sides of a round and not the figure. A third run of each
// round, without the window again, gives the same ratio for two identical sides: how far this
// machine lets two equal runs differ.
//
// Printed, for each mode, one line for a reader and one for bench/run-all:
//   Kabeltest, instant mode: without the window 76.0 ms, with it 76.9 ms (median of 41
//   rounds), 3 repaints a run; ratio 1.011 (0.995 to 1.030); two runs without: 1.000 (...)
//   figure=simulator_window_instant goal=1.02 min=0.995 median=1.011 max=1.030 floor=1.00
//       rounds=41 cores=13 noise_min=0.985 noise_median=1.000 noise_max=1.012
//   (one line) and the same for real-time mode, with the repaints a second.
//
//   simulator_window_bench [instant rounds, default 41] [real-time rounds, default 1, 0: none]
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_panel.h"
#include "sim/simulated_programmer.h"
#include "simview/simulator_window.h"

namespace {

using Clock = std::chrono::steady_clock;

// The processor time of this thread: what the run itself cost, whatever else the machine does.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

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
  const double cpu_start = ThreadCpuSeconds();
  rig.panel.OnKabeltest();
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpu_seconds = ThreadCpuSeconds() - cpu_start;
  run.repaints = window ? window->RepaintCount() - repaints_before : 0;
  window.reset();
  win::InstallPort(nullptr);
  return rig.ReportedACleanCableTest();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Spread {
  double min = 0, median = 0, max = 0;
};

Spread SpreadOf(const std::vector<double>& values) {
  return {*std::min_element(values.begin(), values.end()), Median(values),
          *std::max_element(values.begin(), values.end())};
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
    r.without.push_back(runs[0].seconds);
    r.with.push_back(runs[2].seconds);
    r.ratios.push_back(runs[2].seconds / runs[0].seconds);
    r.noise.push_back(runs[1].seconds / runs[0].seconds);
    r.cpu_ratios.push_back(runs[2].cpu_seconds / runs[0].cpu_seconds);
    r.repaints.push_back(runs[2].repaints);
  }
  return true;
}

// The processors this process may run on, as taskset writes them ("13", "0-1", "2,5").
std::string Cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "?";
  std::string text;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    int last = cpu;
    while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) ++last;
    if (!text.empty()) text += ',';
    text += std::to_string(cpu);
    if (last > cpu) text += '-' + std::to_string(last);
    cpu = last;
  }
  return text;
}

void Print(bool realtime, const Rounds& r) {
  const Spread ratio = SpreadOf(r.ratios);
  const Spread noise = SpreadOf(r.noise);
  const Spread cpu = SpreadOf(r.cpu_ratios);
  const double without = Median(r.without), with = Median(r.with);
  const double repaints = Median(r.repaints);
  const int rounds = static_cast<int>(r.ratios.size());
  if (realtime) {
    std::printf(
        "Kabeltest, real-time mode: without the window %.2f s, with it %.2f s (median of %d "
        "rounds), %.0f repaints a run, %.1f a second; ratio %.3f (%.3f to %.3f); two runs "
        "without: %.3f (%.3f to %.3f)\n",
        without, with, rounds, repaints, repaints / with, ratio.median, ratio.min, ratio.max,
        noise.median, noise.min, noise.max);
  } else {
    std::printf(
        "Kabeltest, instant mode: without the window %.1f ms, with it %.1f ms (median of %d "
        "rounds), %.0f repaints a run; ratio %.3f (%.3f to %.3f); two runs without: %.3f "
        "(%.3f to %.3f)\n",
        without * 1e3, with * 1e3, rounds, repaints, ratio.median, ratio.min, ratio.max,
        noise.median, noise.min, noise.max);
  }
  std::printf(
      "figure=simulator_window_%s goal=%s min=%.3f median=%.3f max=%.3f floor=1.00 rounds=%d "
      "cores=%s noise_min=%.3f noise_median=%.3f noise_max=%.3f cpu_min=%.3f cpu_median=%.3f "
      "cpu_max=%.3f",
      realtime ? "realtime" : "instant", realtime ? "1.00" : "1.02", ratio.min, ratio.median,
      ratio.max, rounds, Cores().c_str(), noise.min, noise.median, noise.max, cpu.min, cpu.median,
      cpu.max);
  if (realtime) std::printf(" repaints_per_s=%.1f", repaints / with);
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int instant_rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 41;
  const int realtime_rounds = argc > 2 ? std::atoi(argv[2]) : 1;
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
