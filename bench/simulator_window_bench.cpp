// What the window "Simulierter Brenner" costs the link: a whole "Kabeltest" (100000 bytes,
// each read back: 300001 transfers) clicked on a real panel on the offscreen platform, against
// the simulated programmer, once without the window and once with it open beside the panel,
// repainting itself from inside the port operations as it does in the program. In instant mode
// the run is the best of fifteen of each, taken in turns; in real-time mode (25.5 s of virtual
// time a run) one of each, or as many as the first argument says. Printed:
//   Kabeltest, instant mode:   without the window 262.1 ms, with it 265.0 ms, ratio 1.011
//   Kabeltest, real-time mode: without the window 25.52 s, with it 25.52 s, ratio 1.000
//
//   simulator_window_bench [real-time rounds, 0 for none]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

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
  while (Clock::now() - settle < std::chrono::milliseconds(200)) QApplication::processEvents();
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

struct Comparison {
  Run without;        // the box alone
  Run without_again;  // the same, once more: how far two identical runs differ here
  Run with;           // the window open beside the panel
};

void KeepBest(Run& best, const Run& run) {
  best.seconds = std::min(best.seconds, run.seconds);
  best.cpu_seconds = std::min(best.cpu_seconds, run.cpu_seconds);
  best.repaints = std::max(best.repaints, run.repaints);
}

// Best of `rounds` runs of each kind, taken in turns, each kind in each place of the turn as
// often as the others. False when a run did not end with its report.
bool Compare(bench::PanelRig& rig, bool realtime, int rounds, Comparison& c) {
  c = Comparison{};
  for (Run* r : {&c.without, &c.without_again, &c.with}) r->seconds = r->cpu_seconds = 1e9;
  for (int round = 0; round < rounds; ++round) {
    for (int place = 0; place < 3; ++place) {
      const int kind = (round + place) % 3;
      Run run;
      if (!CableTest(rig, realtime, kind == 2, run)) return false;
      KeepBest(kind == 0 ? c.without : kind == 1 ? c.without_again : c.with, run);
    }
  }
  return true;
}

void Print(const char* mode, const Comparison& c, double scale, const char* unit) {
  std::printf(
      "Kabeltest, %s without the window %.2f %s, with it %.2f %s (%d repaints): "
      "ratio %.3f (processor time %.3f); two runs without: ratio %.3f (%.3f)\n",
      mode, c.without.seconds * scale, unit, c.with.seconds * scale, unit, c.with.repaints,
      c.with.seconds / c.without.seconds, c.with.cpu_seconds / c.without.cpu_seconds,
      c.without_again.seconds / c.without.seconds,
      c.without_again.cpu_seconds / c.without.cpu_seconds);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int realtime_rounds = argc > 1 ? std::atoi(argv[1]) : 1;
  bench::PanelRig rig(argc, argv);

  Comparison c;
  if (!Compare(rig, false, 15, c)) {
    std::fprintf(stderr, "a cable test did not end with its report\n");
    return 1;
  }
  Print("instant mode:  ", c, 1e3, "ms");
  if (realtime_rounds > 0) {
    if (!Compare(rig, true, realtime_rounds, c)) {
      std::fprintf(stderr, "a cable test did not end with its report\n");
      return 1;
    }
    Print("real-time mode:", c, 1, "s");
  }
  return 0;
}
