// What the findings cost a "Kabeltest": the share of its time spent outside the port operations
// with every byte kept for the findings, against the same run that only counts its errors.
//
// A round runs the test on the panel (its bar, its message pumps, its report answered at once)
// both ways, and the bare transfers of a run alone, each on a fresh simulator brought up by the
// same search; the simulator is deterministic, so the bare loop costs what the transfers of a
// run cost, and the rest of a run's time is the test's own (see cable_test_bench.cpp). Within a
// round each of the three is the best of three, made in turns. The rounds are interleaved in
// one process, so drifts of the machine fall on both ways alike; the ratio of the two shares is
// taken in each round and its median printed with the smallest and largest, on one line:
//   outside the port operations, bytes kept 3.3 %, not kept 3.2 %: ratio 1.02 (0.97-1.08), ...
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench_panel.h"
#include "checks/bus_tests.h"
#include "diag/panel_run.h"
#include "sim/simulated_programmer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBytes = 100000;
constexpr int kRounds = 11;
constexpr int kTurns = 3;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  bench::PanelRig rig(argc, argv);
  PanelRun run(rig.panel);

  // One whole test on a fresh box; false when it did not end as a clean one does.
  const auto timed_test = [&](checks::KeepBytes keep, double& seconds) {
    sim::SimulatedProgrammer box;
    bench::UseProgrammer(box);
    SearchProgrammer();
    rig.boxes.texts.clear();
    const Clock::time_point start = Clock::now();
    const checks::TestRecord record = checks::CableTest(run, keep);
    seconds = Seconds(start);
    win::InstallPort(nullptr);
    return record.passed && record.sent == kBytes && rig.ReportedACleanCableTest();
  };
  const auto timed_bare = [&] {
    sim::SimulatedProgrammer box;
    bench::UseProgrammer(box);
    SearchProgrammer();
    std::uint32_t sink = 0;
    // The transfer as the test's code calls it, out of line (see cable_test_bench.cpp).
    int (*volatile write_reg)(std::uint8_t, std::uint32_t) = &WriteReg;
    const Clock::time_point start = Clock::now();
    for (std::uint32_t n = 0; n < kBytes; ++n) {
      write_reg(reg::kData, static_cast<std::uint8_t>(n));
      sink += ReadBack();
    }
    write_reg(reg::kData, 0);
    const double seconds = Seconds(start);
    win::InstallPort(nullptr);
    return sink == 0 ? -1.0 : seconds;
  };

  std::vector<double> kept_shares, not_kept_shares, ratios;
  for (int round = 0; round < kRounds; ++round) {
    // The best of a few of each, in turns, so that a moment of load elsewhere on the machine
    // spoils no round.
    double kept_s = 1e9, not_kept_s = 1e9, bare_s = 1e9;
    for (int turn = 0; turn < kTurns; ++turn) {
      for (int slot = 0; slot < 3; ++slot) {
        double seconds = 0;
        bool clean = true;
        switch ((round + turn + slot) % 3) {
          case 0:
            clean = timed_test(checks::KeepBytes::kYes, seconds);
            kept_s = std::min(kept_s, seconds);
            break;
          case 1:
            clean = timed_test(checks::KeepBytes::kNo, seconds);
            not_kept_s = std::min(not_kept_s, seconds);
            break;
          default:
            seconds = timed_bare();
            clean = seconds > 0;
            bare_s = std::min(bare_s, seconds);
            break;
        }
        if (!clean) {
          std::fprintf(stderr, "a run did not end as a clean cable test does\n");
          return 1;
        }
      }
    }
    const double kept = (kept_s - bare_s) / kept_s;
    const double not_kept = (not_kept_s - bare_s) / not_kept_s;
    kept_shares.push_back(kept);
    not_kept_shares.push_back(not_kept);
    ratios.push_back(kept / not_kept);
  }
  std::printf(
      "cable test outside the port operations, bytes kept %.1f %%, not kept %.1f %% (medians): "
      "ratio kept/not kept median %.2f (min %.2f, max %.2f) over %d paired rounds\n",
      100.0 * Median(kept_shares), 100.0 * Median(not_kept_shares), Median(ratios),
      *std::min_element(ratios.begin(), ratios.end()),
      *std::max_element(ratios.begin(), ratios.end()), kRounds);
  return 0;
}
