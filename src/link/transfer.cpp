#include "link/handshake.h"
#include "link/link.h"
#include "link/register_map.h"
#include "platform/port/port_io.h"
#include "settings/notice.h"
#include "settings/settings.h"

std::uint8_t ControlShadow = 0;
std::uint8_t StatusCapture = 0;

int WriteReg(std::uint8_t reg, std::uint32_t value) {
  // Everything the transfer needs is fetched before the first port operation, so that the
  // operations follow each other with nothing in between: the timing primitives count on it.
  const std::uint16_t data_port = LinkPorts.data;
  const std::uint16_t status_port = LinkPorts.status;
  const std::uint16_t control_port = LinkPorts.control;
  const std::uint32_t reads = Settings.TimeOut;
  std::uint8_t status = 0;

  win::_outp(data_port, static_cast<std::uint8_t>(value));
  ControlShadow = reg & lpt::kRegisterField;  // request: bit 0 clear
  win::_outp(control_port, ControlShadow);
  if (link_detail::AwaitStatus(status_port, lpt::kPicAnswer, reads, status)) {
    ControlShadow |= lpt::kRequestReleased;
    win::_outp(control_port, ControlShadow);
    if (link_detail::AwaitStatus(status_port, 0, reads, status)) {
      StatusCapture = status;
      return kLinkOk;
    }
  }
  Notice(kTimeoutMessage);
  return kLinkTimeout;
}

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
