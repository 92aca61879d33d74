// A whole "Kabeltest" (100000 bytes, each read back) clicked on a real panel, against the
// simulated programmer in instant mode, and the share of its time spent outside the port
// operations: the test loop, the progress steps, the message pumps, the report.
//
// The run is made twice, once timed and once with every port operation recorded. The same
// operations are then replayed through the port seam (`_inp`, `_outp`, as the link makes them)
// on a fresh simulator brought to the same state by the same search; the simulator is
// deterministic, so the replay costs what the port operations of the run cost, and the rest
// of the run's time is the program's own. Each is the best of five. Printed on one line:
//   outside the port operations: 3.2 %
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench_panel.h"
#include "sim/simulated_programmer.h"

namespace {

using Clock = std::chrono::steady_clock;

// The simulator with every operation kept: the port offset in the high byte (3 for a read),
// the value written in the low one.
class RecordedProgrammer final : public win::PortIo {
 public:
  explicit RecordedProgrammer(sim::SimulatedProgrammer& box) : box_(box) {}
  std::uint8_t In(std::uint16_t port) override {
    if (recording) ops.push_back(static_cast<std::uint16_t>(kRead << 8));
    return box_.In(port);
  }
  void Out(std::uint16_t port, std::uint8_t value) override {
    if (recording) ops.push_back(static_cast<std::uint16_t>(((port - base) << 8) | value));
    box_.Out(port, value);
  }
  static constexpr std::uint16_t kRead = 3;
  std::uint16_t base = sim::kDefaultPortBase;
  bool recording = false;
  std::vector<std::uint16_t> ops;

 private:
  sim::SimulatedProgrammer& box_;
};

}  // namespace

int main(int argc, char** argv) {
  auto app = bench::MakeApplication(argc, argv);
  bench::AnsweredBoxes boxes;
  win::ScopedMessageBoxes installed(boxes);
  constexpr int kRounds = 5;
  double best_run_s = 1e9, best_replay_s = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    // The run timed on the bare simulator, then the same run once more, recorded.
    double run_s = 0;
    std::vector<std::uint16_t> ops;
    std::uint64_t transfers = 0;
    for (const bool record : {false, true}) {
      sim::SimulatedProgrammer box;
      RecordedProgrammer recorded(box);
      if (record) {
        bench::UseProgrammer(recorded);
      } else {
        bench::UseProgrammer(box);
      }
      bench::BarePanel panel;
      panel.Create();
      SearchProgrammer();
      recorded.ops.reserve(record ? 30'000'000 : 0);
      recorded.recording = record;
      boxes.texts.clear();
      const Clock::time_point run_start = Clock::now();
      panel.OnKabeltest();
      if (!record) run_s = std::chrono::duration<double>(Clock::now() - run_start).count();
      recorded.recording = false;
      panel.DestroyWindow();
      if (boxes.texts.size() != 1 || boxes.texts[0] != "Gesendete Bytes 100000\nLesefehler 0") {
        std::fprintf(stderr, "the cable test did not end with its report\n");
        return 1;
      }
      ops = std::move(recorded.ops);
      transfers = box.CompletedTransfers();
    }
    const std::uint16_t status_port = LinkPorts.status;

    sim::SimulatedProgrammer replay_box;
    bench::UseProgrammer(replay_box);
    SearchProgrammer();
    const std::uint16_t base = LinkPorts.data;
    std::uint32_t sink = 0;
    const Clock::time_point replay_start = Clock::now();
    for (const std::uint16_t op : ops) {
      const std::uint16_t offset = op >> 8;
      if (offset == RecordedProgrammer::kRead) {
        sink += static_cast<std::uint32_t>(win::_inp(status_port));
      } else {
        win::_outp(static_cast<std::uint16_t>(base + offset), static_cast<std::uint8_t>(op));
      }
    }
    const double replay_s = std::chrono::duration<double>(Clock::now() - replay_start).count();
    if (replay_box.CompletedTransfers() != transfers || sink == 0xFFFFFFFFu) {
      std::fprintf(stderr, "the replay went its own way\n");
      return 1;
    }
    best_run_s = std::min(best_run_s, run_s);
    best_replay_s = std::min(best_replay_s, replay_s);
    win::InstallPort(nullptr);
  }
  const double outside = 100.0 * (best_run_s - best_replay_s) / best_run_s;
  std::printf("cable test: whole run %.1f ms, its port operations %.1f ms\n", best_run_s * 1e3,
              best_replay_s * 1e3);
  std::printf("outside the port operations: %.1f %%\n", std::max(outside, 0.0));
  return 0;
}
