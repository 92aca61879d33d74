// SPDX-License-Identifier: GPL-3.0-or-later
#include "box/register_map.h"
#include "link/link.h"
#include "settings/notice.h"

std::uint8_t ControlShadow = 0;
std::uint8_t StatusCapture = 0;

namespace link_detail {

FailedWait LastFailedWait;

namespace {

TimeoutDetailsSource details_source = nullptr;
TransferPlan* current_plan = nullptr;

}  // namespace

int TransferTimedOut() {
  if (details_source == nullptr) {
    Notice(kTimeoutMessage);
    return kLinkTimeout;
  }
  TimeoutFacts facts;
  // The request line is still pending when the first wait ran out.
  facts.first_wait = (ControlShadow & lpt::kRequestReleased) == 0;
  facts.status_read = LastFailedWait.read;
  facts.last_status = LastFailedWait.status;
  facts.plan = current_plan;
  facts.base = LinkPorts.data;
  Notice(kTimeoutMessage, details_source(facts));
  return kLinkTimeout;
}

}  // namespace link_detail

void SetTimeoutDetailsSource(TimeoutDetailsSource source) {
  link_detail::details_source = source;
}

TransferPlan::TransferPlan(std::uint32_t transfers, const char* what)
    : planned_(transfers), what_(what), outer_(link_detail::current_plan) {
  link_detail::current_plan = this;
}

TransferPlan::~TransferPlan() {
  link_detail::current_plan = outer_;
}

namespace {

// The status bits that carry data bits 0, 1, 2, 3 of a read-back nibble.
constexpr std::uint8_t kNibbleStatusBits[] = {lpt::kNibbleBit0, lpt::kNibbleBit1, lpt::kNibbleBit2,
                                              lpt::kNibbleBit3};

std::uint8_t NibbleFromStatus(std::uint8_t status) {
  std::uint8_t nibble = 0;
  for (int bit = 0; bit < 4; ++bit)
    if (status & kNibbleStatusBits[bit]) nibble |= static_cast<std::uint8_t>(1u << bit);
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
  const auto high_nibble = static_cast<std::uint8_t>(NibbleFromStatus(high_capture) << 4);
  return static_cast<std::uint8_t>(high_nibble | NibbleFromStatus(low_capture));
}
