// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the simulated programmer serves the link in instant mode: 100000 steps of the cable
// test's kind, each a byte written to the data lines and read back (three transfers), with the
// in-memory trace off. The box is searched for first, as the program does.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "box/register_map.h"
#include "link/link.h"
#include "platform/port/port_io.h"
#include "settings/settings.h"
#include "sim/simulated_programmer.h"

namespace {

constexpr std::uint32_t kSteps = 100000;
constexpr std::uint32_t kTransfersPerStep = 3;  // register 10, then 4 and 8 for the read-back

void BM_SimulatedWriteRegAndReadBack(benchmark::State& state) {
  sim::SimulatedProgrammer box;  // instant mode, no trace
  win::ScopedPort port(box);
  ResetLinkState();
  Settings = kDefaultSettings;
  SetLinkPorts(Settings.PortAdress);
  if (SearchProgrammer() != kLinkOk) {
    state.SkipWithError("the simulated programmer was not found");
    return;
  }

  std::uint64_t read_errors = 0;
  for (auto _ : state) {
    for (std::uint32_t i = 0; i < kSteps; ++i) {
      WriteReg(reg::kData, i);
      read_errors += ReadBack() != static_cast<std::uint8_t>(i);
    }
  }
  const auto steps = static_cast<double>(state.iterations()) * kSteps;
  state.counters["transfers_per_second"] =
      benchmark::Counter(steps * kTransfersPerStep, benchmark::Counter::kIsRate);
  state.counters["steps_per_second"] = benchmark::Counter(steps, benchmark::Counter::kIsRate);
  state.counters["virtual_us_per_transfer"] =
      static_cast<double>(box.NowNs()) / 1000.0 / static_cast<double>(box.CompletedTransfers());
  state.counters["read_errors"] = static_cast<double>(read_errors);
  ResetLinkState();
}

BENCHMARK(BM_SimulatedWriteRegAndReadBack)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
