// SPDX-License-Identifier: GPL-3.0-or-later
// How a benchmark reports its figure so that it can be trusted: both sides of a comparison are
// measured in one process, round by round, in turns, and the figure is the median of the paired
// values of the rounds (one value per round, made of that round's two sides), with the smallest
// and largest as its spread, the number of rounds and the processors the benchmark ran on.
//
// Each figure ends up as one line that bench/run-all collects into its table:
//   @figure<TAB>figure<TAB>goal<TAB>met<TAB>min<TAB>median<TAB>max<TAB>floor<TAB>rounds<TAB>cores
// A benchmark prints its own, readable report besides; only these lines are read.
#pragma once

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Spread {
  double min = 0;
  double median = 0;
  double max = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

// The processor time this thread has used so far, in seconds: what a side of a comparison cost
// itself, whatever else the machine ran meanwhile on the same processor (the benchmarks are
// single-threaded and bound by the processor; a wait would not count, and none is measured).
inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall-clock time in seconds, for a side that may wait (a file, the window system).
inline double WallSeconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The processors this process may run on, as taskset lists them ("3", "2-3", "0,4-5").
inline std::string Cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "?";
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    int last = cpu;
    while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) ++last;
    if (!list.empty()) list += ',';
    list += std::to_string(cpu);
    if (last > cpu) list += '-' + std::to_string(last);
    cpu = last;
  }
  return list;
}

// What a figure says: its name, its goal in words, whether the median meets it, the spread of
// the paired values formatted with `format` (a printf format for one double, e.g. "%.3f" or
// "%.1f %%"), and what the floor was (the other side, in words and numbers).
struct Figure {
  std::string name;
  std::string goal;
  bool met = false;
  Spread spread;
  const char* format = "%.3f";
  std::string floor;
  int rounds = 0;
};

inline std::string Formatted(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Prints the figure readably and as the line bench/run-all collects.
inline void ReportFigure(const Figure& f) {
  const std::string min = Formatted(f.format, f.spread.min);
  const std::string median = Formatted(f.format, f.spread.median);
  const std::string max = Formatted(f.format, f.spread.max);
  const std::string cores = Cores();
  std::printf("%s: median %s (min %s, max %s) over %d rounds on cores %s; goal %s: %s; floor %s\n",
              f.name.c_str(), median.c_str(), min.c_str(), max.c_str(), f.rounds, cores.c_str(),
              f.goal.c_str(), f.met ? "met" : "MISSED", f.floor.c_str());
  std::printf("@figure\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%d\t%s\n", f.name.c_str(), f.goal.c_str(),
              f.met ? "yes" : "no", min.c_str(), median.c_str(), max.c_str(), f.floor.c_str(),
              f.rounds, cores.c_str());
  std::fflush(stdout);
}

}  // namespace bench
