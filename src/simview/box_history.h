// What the window onto the simulated programmer remembers of the box's recent past: the last
// register transfers, and the edges of CE, OE and the timing line with their virtual times, so
// that a strip chart can show the last milliseconds and the width of the last CE low pulse.
//
// It is fed from the box's watcher, inside the link's port operations, so every call is a few
// stores into fixed rings: nothing allocates, nothing reads a clock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "box/register_map.h"

namespace simview {

struct TransferRecord {
  std::uint64_t time_ns = 0;
  std::uint8_t reg = 0;
  std::uint8_t value = 0;
};

// The levels of the strobe lines from `time_ns` on: register 4's bits CE, OE, timing line.
struct StrobeEdge {
  std::uint64_t time_ns = 0;
  std::uint8_t lines = 0;
};

inline constexpr std::uint8_t kStrobeLines = reg::kCE | reg::kOE | reg::kTimingLine;

class BoxHistory {
 public:
  static constexpr std::size_t kTransfersKept = 32;
  static constexpr std::size_t kEdgesKept = 4096;

  // A completed transfer; `strobe_lines` is what register 4's port drives afterwards.
  void Transfer(std::uint64_t time_ns, std::uint8_t reg, std::uint8_t value,
                std::uint8_t strobe_lines) {
    transfers_[transfer_count_ % kTransfersKept] = {time_ns, reg, value};
    ++transfer_count_;
    strobe_lines &= kStrobeLines;
    if (strobe_lines != lines_) Edge(time_ns, strobe_lines);
  }

  // The last `count` transfers, newest first.
  std::vector<TransferRecord> LastTransfers(std::size_t count) const;
  std::uint64_t TransferCount() const { return transfer_count_; }

  // The strobe lines' levels at `from_ns` and their edges after it, oldest first. Edges older
  // than those kept are forgotten; the chart then starts at the oldest one kept.
  struct Chart {
    std::uint64_t start_ns = 0;
    std::uint8_t lines_at_start = 0;
    std::vector<StrobeEdge> edges;
  };
  Chart ChartFrom(std::uint64_t from_ns) const;
  std::uint8_t lines() const { return lines_; }

  // The width of the last CE low pulse that has ended, in ns.
  std::optional<std::uint64_t> LastCeLowNs() const { return last_ce_low_ns_; }

 private:
  void Edge(std::uint64_t time_ns, std::uint8_t lines) {
    if ((lines_ & reg::kCE) && !(lines & reg::kCE)) {
      ce_fell_ns_ = time_ns;
    } else if (!(lines_ & reg::kCE) && (lines & reg::kCE) && ce_fell_ns_) {
      last_ce_low_ns_ = time_ns - *ce_fell_ns_;
    }
    edges_[edge_count_ % kEdgesKept] = {time_ns, lines};
    ++edge_count_;
    lines_ = lines;
  }

  std::array<TransferRecord, kTransfersKept> transfers_{};
  std::uint64_t transfer_count_ = 0;

  std::array<StrobeEdge, kEdgesKept> edges_{};
  std::uint64_t edge_count_ = 0;
  std::uint8_t lines_ = 0;
  std::optional<std::uint64_t> ce_fell_ns_;
  std::optional<std::uint64_t> last_ce_low_ns_;
};

}  // namespace simview
