// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the link tests: a fresh link state, the default settings with a short
// time-out, a recording port at 0x378 and recorded message boxes.
#pragma once

#include <gtest/gtest.h>

#include "box/register_map.h"
#include "link/link.h"
#include "recording_message_boxes.h"
#include "recording_port.h"
#include "scoped_link_state.h"
#include "settings/settings.h"

// Reads per wait in the tests: short enough to record every read of a time-out.
inline constexpr std::uint32_t kTestTimeOut = 20;

inline constexpr std::uint16_t kData = kTestPortBase;
inline constexpr std::uint16_t kStatus = kTestPortBase + 1;
inline constexpr std::uint16_t kControl = kTestPortBase + 2;

// The time-out message as the user reads it.
inline const std::string kTimeoutText =
    "\nTimeout-Fehler bei Datenübertragung !!\n\nMögliche Fehler:\n\nBrenner nicht "
    "eingeschaltet.\nBrenner an der falschen Schnittstelle oder\ngar nicht angeschlossen.\n"
    "Falsche Port-Adresse in den PREFS.\nKabel defekt oder viel zu lang.\nEin "
    "Druckerumschalter falsch geschaltet ?\nBaustein im Sockel vergessen !!";

class LinkTest : public ::testing::Test {
 protected:
  LinkTest() {
    Settings.TimeOut = kTestTimeOut;
    SetLinkPorts(kTestPortBase);
  }

  ScopedLinkState link_state_;
  ScopedRecordingPort port;
  ScopedRecordingMessageBoxes boxes;
};

// What a series of register-4 values shifts into the supply DAC: the data bit (bit 1) at every
// rising edge of the clock (bit 0), in order, and the number of latch pulses (bit 2).
struct DacShift {
  std::vector<int> bits{};
  int latch_pulses = 0;

  // The first 16 bits as the VCC and VPP codes, most significant bit first.
  std::uint8_t Code(int which) const {
    std::uint8_t code = 0;
    for (int i = 0; i < 8; ++i)
      code = static_cast<std::uint8_t>(code << 1 | bits.at(which * 8 + i));
    return code;
  }
  std::uint8_t vcc() const { return Code(0); }
  std::uint8_t vpp() const { return Code(1); }
};

inline DacShift DecodeDacShift(const std::vector<std::uint8_t>& reg4_values) {
  DacShift shift;
  std::uint8_t previous = 0;
  for (const std::uint8_t v : reg4_values) {
    if ((v & reg::kDacClock) && !(previous & reg::kDacClock))
      shift.bits.push_back((v & reg::kDacData) ? 1 : 0);
    if ((v & reg::kDacLatch) && !(previous & reg::kDacLatch)) ++shift.latch_pulses;
    previous = v;
  }
  return shift;
}
