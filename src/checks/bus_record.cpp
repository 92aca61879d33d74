#include "checks/bus_record.h"

namespace checks {

std::uint32_t BusRecord::Count(std::uint8_t sent, std::uint8_t read) const {
  if (sent == read) return right_[sent];
  return wrong_ ? wrong_[sent << 8 | read] : 0;
}

std::uint64_t BusRecord::Samples() const {
  std::uint64_t samples = 0;
  ForEach([&samples](std::uint8_t, std::uint8_t, std::uint32_t count) { samples += count; });
  return samples;
}

void BusRecord::KeepWrong(std::uint8_t sent, std::uint8_t read) {
  if (!wrong_) wrong_ = std::make_unique<std::uint32_t[]>(256 * 256);
  const auto pair = static_cast<std::uint16_t>(sent << 8 | read);
  if (wrong_[pair]++ == 0) wrong_seen_.push_back(pair);
}

}  // namespace checks
