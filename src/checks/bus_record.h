// What the bytes of a data test did on the way to the socket and back: for every byte value
// sent, how often each value came back. Keeping a byte is one count, so a test keeps them all
// without slowing down; what they mean is worked out once, after the run (bus_findings.h).
#pragma once

#include <cstdint>
#include <vector>

namespace checks {

class BusRecord {
 public:
  BusRecord() : counts_(256 * 256, 0) {}

  void Keep(std::uint8_t sent, std::uint8_t read) { ++counts_[sent << 8 | read]; }

  std::uint32_t Count(std::uint8_t sent, std::uint8_t read) const {
    return counts_[sent << 8 | read];
  }
  // Every byte kept.
  std::uint64_t Samples() const;
  void Clear();

 private:
  std::vector<std::uint32_t> counts_;
};

}  // namespace checks
