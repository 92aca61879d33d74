// What WriteReg costs on top of the five port operations of a transfer.
//
// Both benchmarks drive the same instantly answering port through the same seam (win::_inp,
// win::_outp); one goes through WriteReg, the other performs the same operations inline with
// no time-out count, no shadow and no capture. The program ends by printing the ratio of the
// two medians: the link should add no more than 10 % to the port operations themselves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "box/register_map.h"
#include "link/link.h"
#include "platform/port/port_io.h"
#include "settings/settings.h"

namespace {

constexpr std::uint16_t kBase = 0x378;
constexpr std::uint16_t kStatusPort = kBase + lpt::kStatusOffset;
constexpr std::uint16_t kControlPort = kBase + lpt::kControlOffset;

// A PIC that answers every phase on the first read: status bit 7 is the inverse of the request
// line as last written. Cheap, but it only answers what the handshake asks.
class InstantPic final : public win::PortIo {
 public:
  std::uint8_t In(std::uint16_t port) override {
    if (port != kStatusPort) return 0xFF;
    return (control_ & lpt::kRequestReleased) ? 0x00 : lpt::kPicAnswer;
  }
  void Out(std::uint16_t port, std::uint8_t value) override {
    if (port == kControlPort) control_ = value;
  }

 private:
  std::uint8_t control_ = lpt::kRequestReleased;
};

InstantPic instant_pic;

void SetUp() {
  win::InstallPort(&instant_pic);
  Settings = kDefaultSettings;
  SetLinkPorts(kBase);
}

void BM_WriteReg(benchmark::State& state) {
  SetUp();
  std::uint32_t value = 0;
  for (auto _ : state) {
    const int result = WriteReg(reg::kData, value++);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_InlinePortOperations(benchmark::State& state) {
  SetUp();
  std::uint32_t value = 0;
  for (auto _ : state) {
    win::_outp(kBase, static_cast<std::uint8_t>(value++));
    win::_outp(kControlPort, reg::kData);
    while (!(win::_inp(kStatusPort) & lpt::kPicAnswer)) {
    }
    win::_outp(kControlPort, reg::kData | lpt::kRequestReleased);
    int status = 0;
    while ((status = win::_inp(kStatusPort)) & lpt::kPicAnswer) {
    }
    benchmark::DoNotOptimize(status);
  }
  state.SetItemsProcessed(state.iterations());
}

// The fastest repetition is the one least disturbed by the rest of the machine.
double Fastest(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

BENCHMARK(BM_WriteReg)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", Fastest);
BENCHMARK(BM_InlinePortOperations)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", Fastest);

// The console report, and at the end the ratio of the two medians.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      if (single || run.aggregate_name == "median")
        median_ns_[run.run_name.function_name] = run.GetAdjustedRealTime();
      if (single || run.aggregate_name == "min")
        fastest_ns_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n");
    const double median = PrintRatio("median", median_ns_);
    PrintRatio("fastest", fastest_ns_);
    if (median > 0)
      std::printf("target: median ratio no more than 1.100 -> %s\n",
                  median <= 1.10 ? "met" : "MISSED");
  }

 private:
  // Prints and returns WriteReg's time over the inline operations' (0 when either is missing).
  static double PrintRatio(const char* which, const std::map<std::string, double>& ns) {
    const auto link = ns.find("BM_WriteReg");
    const auto inline_ops = ns.find("BM_InlinePortOperations");
    if (link == ns.end() || inline_ops == ns.end() || inline_ops->second <= 0) return 0;
    const double ratio = link->second / inline_ops->second;
    std::printf("WriteReg / inline port operations, %s: %.3f (%.2f ns against %.2f ns, %+.1f %%)\n",
                which, ratio, link->second, inline_ops->second, (ratio - 1) * 100);
    return ratio;
  }

  std::map<std::string, double> median_ns_;
  std::map<std::string, double> fastest_ns_;
};

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of the two benchmarks are interleaved, so that a change in the machine's load
  // falls on both alike; a flag on the command line still overrides it.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int arg_count = static_cast<int>(args.size());
  benchmark::Initialize(&arg_count, args.data());
  argc = arg_count;
  argv = args.data();
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  win::InstallPort(nullptr);
  return 0;
}
