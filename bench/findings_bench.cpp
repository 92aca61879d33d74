// What the findings cost a "Kabeltest": the share of its time spent outside the port operations
// with every byte kept for the findings, against the same run that only counts its errors; on
// a healthy box, and on one with D3 stuck at 0, where half the bytes come back wrong and the
// findings have something to say.
//
// A round runs the test on the panel (its bar, its message pumps, its report answered at once)
// both ways, and the bare transfers of a run alone, each on a fresh simulator brought up by the
// same search; the simulator is deterministic, so the bare loop costs what the transfers of a
// run cost, and the rest of a run's time is the test's own (see cable_test_bench.cpp). Times
// are the thread's processor time. Within a round each of the three is the best of five, made
// in turns. The rounds are interleaved in
// one process, so drifts of the machine fall on both ways alike; the ratio of the two shares is
// taken in each round and its median printed with the smallest and largest, on one line:
//   outside the port operations, bytes kept against not kept: healthy 1.7 % / 1.7 %, ratio
//   1.00 (0.93-1.06); D3 stuck at 0 ...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench_panel.h"
#include "checks/bus_tests.h"
#include "diag/panel_run.h"
#include "sim/simulated_programmer.h"

namespace {

// The thread's processor time, not the wall clock: the test is bound by the processor, and
// the time other programs on a busy machine take from it is no part of its cost.
struct Clock {
  using time_point = double;
  static double now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
  }
};

constexpr std::uint32_t kBytes = 100000;
constexpr int kRounds = 11;
constexpr int kTurns = 5;

double Seconds(Clock::time_point since) {
  return Clock::now() - since;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Box {
  const char* name;
  std::uint8_t stuck_low;
  const char* report;
};

struct Shares {
  std::vector<double> kept, not_kept, ratios, extra_us;
};

}  // namespace

int main(int argc, char** argv) {
  bench::PanelRig rig(argc, argv);
  PanelRun run(rig.panel);

  // One whole test on a fresh box; false when it did not end with the report it should.
  const auto timed_test = [&](const Box& box, checks::KeepBytes keep, double& seconds) {
    sim::SimulatedProgrammer programmer;
    bench::UseProgrammer(programmer);
    SearchProgrammer();
    programmer.SetDataStuckLow(box.stuck_low);
    rig.boxes.texts.clear();
    const Clock::time_point start = Clock::now();
    const checks::TestRecord record = checks::CableTest(run, keep);
    seconds = Seconds(start);
    win::InstallPort(nullptr);
    const bool findings_as_asked =
        record.findings.empty() == (keep == checks::KeepBytes::kNo || box.stuck_low == 0);
    return record.sent == kBytes && findings_as_asked && rig.boxes.texts.size() == 1 &&
           rig.boxes.texts[0] == box.report;
  };
  const auto timed_bare = [&](const Box& box) {
    sim::SimulatedProgrammer programmer;
    bench::UseProgrammer(programmer);
    SearchProgrammer();
    programmer.SetDataStuckLow(box.stuck_low);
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

  const Box boxes[] = {
      {"healthy", 0x00, "Gesendete Bytes 100000\nLesefehler 0"},
      {"D3 stuck at 0", 0x08, "Gesendete Bytes 100000\nLesefehler 50000"},
  };
  Shares shares[2];
  for (int round = 0; round < kRounds; ++round) {
    for (int b = 0; b < 2; ++b) {
      // The best of a few of each, in turns, so that a moment of load elsewhere on the machine
      // spoils no round.
      double kept_s = 1e9, not_kept_s = 1e9, bare_s = 1e9;
      for (int turn = 0; turn < kTurns; ++turn) {
        for (int slot = 0; slot < 3; ++slot) {
          double seconds = 0;
          bool clean = true;
          switch ((round + turn + slot) % 3) {
            case 0:
              clean = timed_test(boxes[b], checks::KeepBytes::kYes, seconds);
              kept_s = std::min(kept_s, seconds);
              break;
            case 1:
              clean = timed_test(boxes[b], checks::KeepBytes::kNo, seconds);
              not_kept_s = std::min(not_kept_s, seconds);
              break;
            default:
              seconds = timed_bare(boxes[b]);
              clean = seconds > 0;
              bare_s = std::min(bare_s, seconds);
              break;
          }
          if (!clean) {
            std::fprintf(stderr, "a run on the %s box did not end as it should\n", boxes[b].name);
            return 1;
          }
        }
      }
      const double kept = (kept_s - bare_s) / kept_s;
      const double not_kept = (not_kept_s - bare_s) / not_kept_s;
      shares[b].kept.push_back(kept);
      shares[b].not_kept.push_back(not_kept);
      shares[b].ratios.push_back(kept / not_kept);
      shares[b].extra_us.push_back((kept_s - not_kept_s) * 1e6);
    }
  }
  std::string line = "cable test outside the port operations, bytes kept / not kept (medians of " +
                     std::to_string(kRounds) + " paired rounds):";
  for (int b = 0; b < 2; ++b) {
    const Shares& s = shares[b];
    char part[200];
    std::snprintf(part, sizeof part,
                  "%s %s %.2f %% / %.2f %%, ratio %.2f (min %.2f, max %.2f), %+.0f us a run",
                  b == 0 ? "" : ";", boxes[b].name, 100.0 * Median(s.kept),
                  100.0 * Median(s.not_kept), Median(s.ratios),
                  *std::min_element(s.ratios.begin(), s.ratios.end()),
                  *std::max_element(s.ratios.begin(), s.ratios.end()), Median(s.extra_us));
    line += part;
  }
  std::printf("%s\n", line.c_str());
  return 0;
}
