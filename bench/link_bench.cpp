// SPDX-License-Identifier: GPL-3.0-or-later
// What WriteReg costs on top of the five port operations of a transfer.
//
// Both sides drive the same instantly answering port through the same seam (win::_inp,
// win::_outp), made elsewhere as the program's ports are (instant_pic.h); one goes through
// WriteReg, the other performs the same operations inline with no time-out count, no shadow and no
// capture. Each round times a batch of transfers of each side, in turns (WriteReg first in one
// round, the inline operations first in the next), and gives one ratio, WriteReg's processor time
// over the inline operations'; the figure is the median ratio of the rounds, with the smallest and
// the largest. The link should add no more than 2 %.
//
//   link_bench [rounds] [transfers per batch]      (31 and 1000000 by default)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_figure.h"
#include "instant_pic.h"

#include "box/register_map.h"
#include "link/link.h"
#include "platform/port/port_io.h"
#include "settings/settings.h"

namespace {

constexpr std::uint16_t kBase = 0x378;
constexpr std::uint16_t kStatusPort = kBase + lpt::kStatusOffset;
constexpr std::uint16_t kControlPort = kBase + lpt::kControlOffset;

void SetUp() {
  win::InstallPort(&bench::InstantPic(kBase));
  Settings = kDefaultSettings;
  SetLinkPorts(kBase);
}

// Keeps the compiler from dropping the results of a batch.
void Keep(int value) {
  static volatile int kept = 0;
  kept = kept + value;
}

// One batch of `count` transfers through WriteReg; the processor time it took, in seconds.
double TimeWriteReg(std::uint32_t count) {
  SetUp();
  int sink = 0;
  const double start = bench::ThreadSeconds();
  for (std::uint32_t value = 0; value < count; ++value) sink += WriteReg(reg::kData, value);
  const double end = bench::ThreadSeconds();
  Keep(sink);
  return end - start;
}

// The same transfers as bare port operations.
double TimeInlinePortOperations(std::uint32_t count) {
  SetUp();
  int sink = 0;
  const double start = bench::ThreadSeconds();
  for (std::uint32_t value = 0; value < count; ++value) {
    win::_outp(kBase, static_cast<std::uint8_t>(value));
    win::_outp(kControlPort, reg::kData);
    while (!(win::_inp(kStatusPort) & lpt::kPicAnswer)) {
    }
    win::_outp(kControlPort, reg::kData | lpt::kRequestReleased);
    int status = 0;
    while ((status = win::_inp(kStatusPort)) & lpt::kPicAnswer) {
    }
    sink += status;
  }
  const double end = bench::ThreadSeconds();
  Keep(sink);
  return end - start;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
  const auto count =
      static_cast<std::uint32_t>(argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000000);
  // A first batch of each warms the caches and the branch predictors; it does not count.
  TimeWriteReg(count / 10 + 1);
  TimeInlinePortOperations(count / 10 + 1);
  std::vector<double> ratios, link_ns, inline_ns;
  for (int round = 0; round < rounds; ++round) {
    double link_s = 0, inline_s = 0;
    if (round % 2 == 0) {
      link_s = TimeWriteReg(count);
      inline_s = TimeInlinePortOperations(count);
    } else {
      inline_s = TimeInlinePortOperations(count);
      link_s = TimeWriteReg(count);
    }
    ratios.push_back(link_s / inline_s);
    link_ns.push_back(link_s * 1e9 / count);
    inline_ns.push_back(inline_s * 1e9 / count);
  }
  win::InstallPort(nullptr);
  const bench::Spread link = bench::SpreadOf(link_ns);
  const bench::Spread bare = bench::SpreadOf(inline_ns);
  std::printf("WriteReg %.2f ns a transfer, the inline port operations %.2f ns (medians)\n",
              link.median, bare.median);
  bench::Figure figure;
  figure.name = "Link: WriteReg / its port operations";
  figure.goal = "<= 1.02";
  figure.spread = bench::SpreadOf(ratios);
  figure.met = figure.spread.median <= 1.02;
  figure.floor = "the port operations inline, " + bench::Formatted("%.2f ns", bare.median);
  figure.rounds = rounds;
  bench::ReportFigure(figure);
  return 0;
}
