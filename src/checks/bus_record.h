// What the bytes of a data test did on the way to the socket and back: for every byte value
// sent, how often each value came back. Keeping a byte that came back right is one count in a
// small table; only a byte that came back wrong goes to the full table of sent against read,
// made when the first one does. A healthy run thus costs next to nothing, and what the bytes
// mean is worked out once, after the run (bus_findings.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace checks {

class BusRecord {
 public:
  void Keep(std::uint8_t sent, std::uint8_t read) {
    if (sent == read)
      ++right_[sent];
    else
      KeepWrong(sent, read);
  }

  std::uint32_t Count(std::uint8_t sent, std::uint8_t read) const;
  // Every byte kept.
  std::uint64_t Samples() const;
  // True when some byte came back wrong.
  bool AnyWrong() const { return !wrong_seen_.empty(); }
  // Calls `each(sent, read, count)` for every pair that was kept at least once.
  template <class Each>
  void ForEach(Each&& each) const {
    for (int sent = 0; sent < 256; ++sent)
      if (right_[sent])
        each(static_cast<std::uint8_t>(sent), static_cast<std::uint8_t>(sent), right_[sent]);
    for (const std::uint16_t pair : wrong_seen_)
      each(static_cast<std::uint8_t>(pair >> 8), static_cast<std::uint8_t>(pair), wrong_[pair]);
  }

 private:
  void KeepWrong(std::uint8_t sent, std::uint8_t read);

  std::array<std::uint32_t, 256> right_{};
  // 256 x 256 counts, sent in the high byte of the index; null until a byte comes back wrong.
  std::unique_ptr<std::uint32_t[]> wrong_;
  // The indices of `wrong_` in use, in the order they were first kept.
  std::vector<std::uint16_t> wrong_seen_;
};

}  // namespace checks
