// SPDX-License-Identifier: GPL-3.0-or-later
#include "checks/bus_record.h"

namespace checks {

// Each pair sits in one of three places, tried in the order Keep fills them; a pair that was not
// kept gives 0.
std::uint32_t BusRecord::Count(std::uint8_t sent, std::uint8_t read) const {
  if (sent == read) return right_[sent];
  if (wrong_count_[sent] != 0 && wrong_read_[sent] == read) return wrong_count_[sent];
  const auto found = more_wrong_.find(static_cast<std::uint16_t>(sent << 8 | read));
  return found == more_wrong_.end() ? 0 : found->second;
}

std::uint64_t BusRecord::Samples() const {
  std::uint64_t samples = 0;
  ForEach([&samples](std::uint8_t, std::uint8_t, std::uint32_t count) { samples += count; });
  return samples;
}

// Keep calls this for a wrong value its slot doesn't hold: the first takes the slot, later
// different ones go to the map.
void BusRecord::KeepOtherWrong(std::uint8_t sent, std::uint8_t read) {
  any_wrong_ = true;
  if (wrong_count_[sent] == 0) {
    wrong_read_[sent] = read;
    wrong_count_[sent] = 1;
    return;
  }
  // Sent 0x12 and read 0x34 gives key 0x1234, which ForEach splits again.
  ++more_wrong_[static_cast<std::uint16_t>(sent << 8 | read)];
}

}  // namespace checks
