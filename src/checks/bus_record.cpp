#include "checks/bus_record.h"

#include <algorithm>
#include <numeric>

namespace checks {

std::uint64_t BusRecord::Samples() const {
  return std::accumulate(counts_.begin(), counts_.end(), std::uint64_t{0});
}

void BusRecord::Clear() {
  std::fill(counts_.begin(), counts_.end(), 0);
}

}  // namespace checks
