#include "link/link.h"
#include "link/register_map.h"
#include "settings/notice.h"

std::uint8_t ControlShadow = 0;
std::uint8_t StatusCapture = 0;

namespace link_detail {

int TransferTimedOut() {
  Notice(kTimeoutMessage);
  return kLinkTimeout;
}

}  // namespace link_detail

namespace {

// Data bits 0-3 of a read-back nibble sit on status bits 6, 3, 4, 5.
std::uint8_t NibbleFromStatus(std::uint8_t status) {
  std::uint8_t nibble = 0;
  if (status & lpt::kNibbleBit0) nibble |= 0x01;
  if (status & lpt::kNibbleBit1) nibble |= 0x02;
  if (status & lpt::kNibbleBit2) nibble |= 0x04;
  if (status & lpt::kNibbleBit3) nibble |= 0x08;
  return nibble;
}

}  // namespace

std::uint8_t ReadBack() {
  // The programmer shows D0-D3 at the end of a transfer to register 4 and D4-D7 at the end of
  // one to register 8. Both go out with their shadows, so no output changes.
  WriteReg(reg::kStrobeDac, ShadowRegs[reg::kStrobeDac]);
  const std::uint8_t low_capture = StatusCapture;
  WriteReg(reg::kVppRelays, ShadowRegs[reg::kVppRelays]);
  const std::uint8_t high_capture = StatusCapture;
  return static_cast<std::uint8_t>(NibbleFromStatus(low_capture) | NibbleFromStatus(high_capture)
                                                                       << 4);
}
