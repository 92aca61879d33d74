// SPDX-License-Identifier: GPL-3.0-or-later
// What the bytes of a data test did on the way to the socket and back: for every byte value
// sent, how often each value came back. Keeping a byte is one comparison and one count in a
// small table: most bytes come back right, and a line with a fault gives each byte value one
// wrong value, kept beside it. Only a byte value that comes back wrong in more than one way (a
// line that fails now and then beside another fault, a bus that reads noise) goes to a table
// of its own. What the bytes mean is worked out once, after the run (bus_findings.h).
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

namespace checks {

class BusRecord {
 public:
  void Keep(std::uint8_t sent, std::uint8_t read) {
    if (sent == read) {
      ++right_[sent];
    } else if (wrong_count_[sent] != 0 && wrong_read_[sent] == read) {
      ++wrong_count_[sent];
    } else {
      KeepOtherWrong(sent, read);
    }
  }

  std::uint32_t Count(std::uint8_t sent, std::uint8_t read) const;
  // Every byte kept.
  std::uint64_t Samples() const;
  // True when some byte came back wrong.
  bool AnyWrong() const { return any_wrong_; }
  // Calls `each(sent, read, count)` for every pair that was kept at least once.
  template <class Each>
  void ForEach(Each&& each) const {
    for (int v = 0; v < 256; ++v) {
      const auto sent = static_cast<std::uint8_t>(v);
      if (right_[v]) each(sent, sent, right_[v]);
      if (wrong_count_[v]) each(sent, wrong_read_[v], wrong_count_[v]);
    }
    for (const auto& [pair, count] : more_wrong_)
      each(static_cast<std::uint8_t>(pair >> 8), static_cast<std::uint8_t>(pair), count);
  }

 private:
  void KeepOtherWrong(std::uint8_t sent, std::uint8_t read);

  // By the byte sent: how often it came back right, the first wrong byte it came back as and
  // how often.
  std::array<std::uint32_t, 256> right_{};
  std::array<std::uint8_t, 256> wrong_read_{};
  std::array<std::uint32_t, 256> wrong_count_{};
  bool any_wrong_ = false;
  // Every other wrong pair, sent in the high byte of the key.
  std::unordered_map<std::uint16_t, std::uint32_t> more_wrong_;
};

}  // namespace checks
