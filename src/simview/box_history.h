// SPDX-License-Identifier: GPL-3.0-or-later
// What the window onto the simulated programmer remembers of the box's recent past: the edges
// of CE, OE and the timing line, so that a strip chart can show the last milliseconds and the
// widths of the last CE and OE low pulses. (The last register transfers the box keeps itself.)
//
// The edges are kept on the chart's clock: the virtual time plus the wall-clock time the box
// has stood still (real-time mode only, where the chart runs on with the wall clock while the
// program waits for the user; see CatchUpWithWallClock). In instant mode the two clocks are one.
//
// It is fed from the box's watcher, inside the link's port operations, so every call is a few
// stores into a fixed ring: nothing allocates, nothing reads a clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "box/register_map.h"

namespace simview {

// The levels of the strobe lines from `time_ns` on the chart's clock: register 4's bits CE,
// OE, timing line.
struct StrobeEdge {
  std::uint64_t time_ns = 0;
  std::uint8_t lines = 0;
};

inline constexpr std::uint8_t kStrobeLines = reg::kCE | reg::kOE | reg::kTimingLine;

class BoxHistory {
 public:
  static constexpr std::size_t kEdgesKept = 4096;

  // Register 4's port drives `strobe_lines` from virtual time `time_ns` on (bits other than
  // the strobe lines are ignored).
  void Strobes(std::uint64_t time_ns, std::uint8_t strobe_lines) {
    strobe_lines &= kStrobeLines;
    if (strobe_lines != lines_) Edge(time_ns + chart_offset_ns_, strobe_lines);
  }

  // ---- The chart's clock ----
  // Where virtual time `virtual_ns` lies on the chart's clock.
  std::uint64_t ChartTime(std::uint64_t virtual_ns) const { return virtual_ns + chart_offset_ns_; }
  // The wall clock reads `wall_ns` (counted so that it read the virtual time when the window
  // started watching) while the box's clock reads `virtual_ns`: where the wall clock has run
  // ahead, the box stood still, and the chart's clock moves on to the wall clock. It never
  // goes back, and while the box keeps pace it stays where it is.
  void CatchUpWithWallClock(std::uint64_t virtual_ns, std::uint64_t wall_ns) {
    if (wall_ns > virtual_ns + chart_offset_ns_) chart_offset_ns_ = wall_ns - virtual_ns;
  }

  // The strobe lines' levels at `from_ns` on the chart's clock and their edges after it,
  // oldest first. Edges older than those kept are forgotten; the chart then starts at the
  // oldest one kept.
  struct Chart {
    std::uint64_t start_ns = 0;
    std::uint8_t lines_at_start = 0;
    std::vector<StrobeEdge> edges;
  };
  Chart ChartFrom(std::uint64_t from_ns) const;
  std::uint8_t lines() const { return lines_; }

  // ---- Pulses ----
  // The width of the last low pulse of CE or OE (`line` one of reg::kCE, reg::kOE) that fell
  // and ended within the current test, on the chart's clock.
  std::optional<std::uint64_t> LastLowNs(std::uint8_t line) const {
    return last_low_ns_[PulseIndex(line)];
  }
  // A test starts: the widths measured so far were the last one's, and a line that is low now
  // has been low since before it.
  void StartTest() {
    last_low_ns_ = {};
    fell_ns_ = {};
  }
  // The test has ended: its widths stay shown, and a line left low at its end is no pulse
  // that the next action could end.
  void EndTest() { fell_ns_ = {}; }

 private:
  static constexpr std::size_t PulseIndex(std::uint8_t line) { return line == reg::kCE ? 0 : 1; }

  void Edge(std::uint64_t time_ns, std::uint8_t lines) {
    for (const std::uint8_t line : {reg::kCE, reg::kOE}) {
      const std::size_t i = PulseIndex(line);
      if ((lines_ & line) && !(lines & line)) {
        fell_ns_[i] = time_ns;
      } else if (!(lines_ & line) && (lines & line) && fell_ns_[i]) {
        last_low_ns_[i] = time_ns - *fell_ns_[i];
        fell_ns_[i].reset();
      }
    }
    edges_[edge_count_ % kEdgesKept] = {time_ns, lines};
    ++edge_count_;
    lines_ = lines;
  }

  std::uint64_t chart_offset_ns_ = 0;
  std::array<StrobeEdge, kEdgesKept> edges_{};
  std::uint64_t edge_count_ = 0;
  std::uint8_t lines_ = 0;
  // CE, OE: when each last fell within the current test, and its last pulse's width.
  std::array<std::optional<std::uint64_t>, 2> fell_ns_{};
  std::array<std::optional<std::uint64_t>, 2> last_low_ns_{};
};

}  // namespace simview
