// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstddef>
#include <cstdio>

#include "box/register_map.h"
#include "link/link.h"
#include "link/sequences.h"
#include "platform/port/port_io.h"
#include "settings/notice.h"
#include "settings/settings.h"

std::string TestByteMessage(std::uint8_t test_byte, std::uint8_t read_back) {
  char text[64];
  std::snprintf(text, sizeof text, "Testbyte 0x%02X stimmt nicht !!\n\nGelesen: 0x%02X", test_byte,
                read_back);
  return text;
}

int SearchProgrammer() {
  SearchEvidence evidence;
  return SearchProgrammer(evidence);
}

int SearchProgrammer(SearchEvidence& evidence) {
  evidence = SearchEvidence{};
  // The copies are cleared first, whatever follows: callers rely on all shadows being 0 even
  // when the programmer does not answer.
  ShadowRegs.Clear();
  ControlShadow = 0;

  // With the request line released, an idle PIC holds status bit 7 at 0. This is a plain
  // wait, not a transfer, so only the search's own message is shown when it runs out. The
  // last byte read tells a cable with nothing on it (all lines high) from a busy PIC.
  ControlShadow |= lpt::kRequestReleased;
  win::_outp(LinkPorts.control, ControlShadow);
  bool idle = false;
  for (std::uint32_t reads = Settings.TimeOut; reads != 0 && !idle; --reads) {
    evidence.idle_status = static_cast<std::uint8_t>(win::_inp(LinkPorts.status));
    idle = (evidence.idle_status & lpt::kPicAnswer) == 0;
  }
  if (!idle) {
    Notice(kPicSilentMessage);
    return kLinkTimeout;
  }

  // A control word that fails has left the request released when the PIC took it and hung,
  // pending when it never took it.
  evidence.ended_in = SearchEvidence::Step::kLower8255;
  if (WriteReg(reg::kLower8255Control, reg::k8255AllOutputs) != kLinkOk) {
    evidence.request_taken = (ControlShadow & lpt::kRequestReleased) != 0;
    Notice(kLower8255SilentMessage);
    return kLink8255Silent;
  }
  evidence.ended_in = SearchEvidence::Step::kUpper8255;
  if (WriteReg(reg::kUpper8255Control, reg::k8255AllOutputs) != kLinkOk) {
    evidence.request_taken = (ControlShadow & lpt::kRequestReleased) != 0;
    Notice(kUpper8255SilentMessage);
    return kLink8255Silent;
  }
  evidence.ended_in = SearchEvidence::Step::kBusCheck;

  // From here on a failed transfer has shown its message and the search goes on.
  WriteReg(reg::kLowAddress, ShadowRegs[reg::kLowAddress]);
  WriteReg(reg::kMidAddress, ShadowRegs[reg::kMidAddress]);
  WriteReg(reg::kHighAddressVccRelays, ShadowRegs[reg::kHighAddressVccRelays]);
  WriteReg(reg::kVppRelays, ShadowRegs[reg::kVppRelays]);
  WriteReg(reg::kStrobeDac, ShadowRegs[reg::kStrobeDac]);

  VccCode = 0;
  LoadSupplyDac();
  VppCode = 0;
  LoadSupplyDac();

  // The data-bus check writes register 10 directly; its shadow stays 0. Every byte is tried,
  // and each mismatch has its own message.
  for (std::size_t i = 0; i < evidence.test_bytes.size(); ++i) {
    const std::uint8_t test_byte = evidence.test_bytes[i];
    WriteReg(reg::kData, test_byte);
    const std::uint8_t read_back = ReadBack();
    evidence.read_back[i] = read_back;
    if (read_back != test_byte) Notice(TestByteMessage(test_byte, read_back));
  }
  WriteReg(reg::kData, 0);
  return kLinkOk;
}

void SwitchOff() {
  // A programmer that is gone gets one time-out message, not a dozen: only the first transfer
  // decides; once it went through, every step is made whatever the later ones do.
  bool first = true;
  link_detail::SwitchOffSequence([&first](std::uint8_t reg, std::uint8_t value) {
    const bool answered = WriteReg(reg, value) == kLinkOk;
    const bool go_on = answered || !first;
    first = false;
    return go_on;
  });
}

int SwitchOffOnTheWayOut() {
  int result = kLinkOk;
  link_detail::SwitchOffSequence([&result](std::uint8_t reg, std::uint8_t value) {
    result = WriteReg(reg, value);
    return result == kLinkOk;
  });
  return result;
}
