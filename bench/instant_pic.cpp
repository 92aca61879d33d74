// SPDX-License-Identifier: GPL-3.0-or-later
#include "instant_pic.h"

#include "box/register_map.h"

namespace bench {
namespace {

// Derives the status from the last control byte alone, so a handshake loop waiting for either
// level ends at its first read.
class Pic final : public win::PortIo {
 public:
  std::uint8_t In(std::uint16_t port) override {
    if (port != status_port) return 0xFF;
    return (control_ & lpt::kRequestReleased) ? 0x00 : lpt::kPicAnswer;
  }
  void Out(std::uint16_t port, std::uint8_t value) override {
    if (port == control_port) control_ = value;
  }

  std::uint16_t status_port = 0;
  std::uint16_t control_port = 0;

 private:
  std::uint8_t control_ = lpt::kRequestReleased;
};

}  // namespace

win::PortIo& InstantPic(std::uint16_t base) {
  // One object serves every call: a new base moves the ports for earlier holders too, and the last
  // control byte stays.
  static Pic pic;
  pic.status_port = static_cast<std::uint16_t>(base + lpt::kStatusOffset);
  pic.control_port = static_cast<std::uint16_t>(base + lpt::kControlOffset);
  return pic;
}

}  // namespace bench
