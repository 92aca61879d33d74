// SPDX-License-Identifier: GPL-3.0-or-later
// What one register transfer costs the machine on each printer-port backend.
//
// The handshake needs five register operations per transfer: three writes (data, request,
// release) and two reads of the status register. On ppdev each is one ioctl, on direct I/O
// one port instruction and no system call at all. The benchmarks run WriteReg through the
// hardware port over a fake machine whose PIC answers every phase at once, count what the
// fake layer sees, and the program ends by printing the counts per transfer beside that
// minimum. (The times measured are those of the fake, not of a port: a port instruction on a
// real printer port takes about 1 us, an ioctl adds a few hundred nanoseconds to it.)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "box/register_map.h"
#include "doubles/fake_machine.h"
#include "link/link.h"
#include "platform/port/hardware_port.h"
#include "platform/port/port_io.h"
#include "platform/win/message_box.h"
#include "settings/settings.h"

namespace {

constexpr std::uint16_t kBase = 0x378;
constexpr double kHandshakeWrites = 3;
constexpr double kHandshakeReads = 2;

enum class Machine { kPpdev, kDirectIo, kNoPort };

struct PerTransfer {
  double system_calls = 0;
  double port_instructions = 0;
};
std::map<std::string, PerTransfer> measured;

void BM_Transfer(benchmark::State& state, Machine kind, const char* name) {
  Settings = kDefaultSettings;
  Settings.TimeOut = 100;  // only the refused port ever waits
  SetLinkPorts(kBase);
  win::FakeMachine machine;
  switch (kind) {
    case Machine::kPpdev:
      machine.AddParport(0, kBase);
      machine.LoadPpdev();
      break;
    case Machine::kDirectIo:
      machine.SetRawIo(true);
      break;
    case Machine::kNoPort:
      break;
  }
  machine.AttachStatus(kBase, win::FakeMachine::InstantPic());
  win::HardwarePort port(machine, Settings.PortAdress);
  win::ScopedPort installed(port);
  port.Acquire();  // opening the port is not part of a transfer
  machine.KeepLog(false);
  machine.ClearCalls();

  std::uint32_t value = 0;
  for (auto _ : state) {
    const int result = WriteReg(reg::kData, value++);
    benchmark::DoNotOptimize(result);
  }
  const double transfers = static_cast<double>(state.iterations());
  PerTransfer per{static_cast<double>(machine.SystemCalls()) / transfers,
                  static_cast<double>(machine.PortInstructions()) / transfers};
  state.counters["syscalls_per_transfer"] = per.system_calls;
  state.counters["port_instructions_per_transfer"] = per.port_instructions;
  state.SetItemsProcessed(state.iterations());
  measured[name] = per;
  win::InstallPort(nullptr);
  Settings = {};
}

// Transfers to a refused port show the time-out message; in a benchmark nobody reads it.
class SilentBoxes final : public win::MessageBoxService {
 public:
  int Show(const std::string&, unsigned) override { return 1; }
  void Beep(unsigned) override {}
};

}  // namespace

BENCHMARK_CAPTURE(BM_Transfer, ppdev, Machine::kPpdev, "ppdev");
BENCHMARK_CAPTURE(BM_Transfer, direct_io, Machine::kDirectIo, "direct I/O");
BENCHMARK_CAPTURE(BM_Transfer, refused, Machine::kNoPort, "refused port")->Iterations(1000);

int main(int argc, char** argv) {
  SilentBoxes silent;
  win::ScopedMessageBoxes boxes(silent);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf(
      "\nOne transfer, counted by the fake machine (handshake minimum: %.0f writes + %.0f "
      "reads = %.0f register operations)\n",
      kHandshakeWrites, kHandshakeReads, kHandshakeWrites + kHandshakeReads);
  std::printf("  %-14s %14s %18s %12s\n", "backend", "system calls", "port instructions",
              "vs minimum");
  for (const auto& [name, per] : measured) {
    const double operations = per.system_calls + per.port_instructions;
    std::printf("  %-14s %14.2f %18.2f %11.2fx\n", name.c_str(), per.system_calls,
                per.port_instructions, operations / (kHandshakeWrites + kHandshakeReads));
  }
  return 0;
}
