// The fixture of the link tests: a fresh link state, the default settings with a short
// time-out, a recording port at 0x378 and recorded message boxes.
#pragma once

#include <gtest/gtest.h>

#include "link/link.h"
#include "recording_message_boxes.h"
#include "recording_port.h"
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
    ResetLinkState();
    Settings = kDefaultSettings;
    Settings.TimeOut = kTestTimeOut;
    SetLinkPorts(kTestPortBase);
  }
  ~LinkTest() override {
    ResetLinkState();
    Settings = {};
  }

  ScopedRecordingPort port;
  ScopedRecordingMessageBoxes boxes;
};
