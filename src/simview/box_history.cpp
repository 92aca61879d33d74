// SPDX-License-Identifier: GPL-3.0-or-later
#include "simview/box_history.h"

#include <algorithm>

namespace simview {

BoxHistory::Chart BoxHistory::ChartFrom(std::uint64_t from_ns) const {
  Chart chart;
  const std::uint64_t kept = std::min<std::uint64_t>(edge_count_, kEdgesKept);
  const std::uint64_t oldest = edge_count_ - kept;
  // Walk back to the last edge at or before the chart's start: its level is the start level.
  std::uint64_t first = edge_count_;
  while (first > oldest && edges_[(first - 1) % kEdgesKept].time_ns > from_ns) --first;
  if (first > oldest) {
    chart.start_ns = from_ns;
    chart.lines_at_start = edges_[(first - 1) % kEdgesKept].lines;
  } else if (kept == edge_count_) {
    // Every edge is kept: before the first one the lines were all low.
    chart.start_ns = from_ns;
    chart.lines_at_start = 0;
  } else {
    // The start lies before what is kept: begin at the oldest edge kept.
    chart.start_ns = std::max(from_ns, edges_[oldest % kEdgesKept].time_ns);
    chart.lines_at_start = edges_[oldest % kEdgesKept].lines;
    first = oldest + 1;
  }
  for (std::uint64_t i = first; i < edge_count_; ++i) chart.edges.push_back(edges_[i % kEdgesKept]);
  return chart;
}

}  // namespace simview
