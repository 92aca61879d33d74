// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the host tests: the default settings, OsClass and the service manager back at
// their start values, a fake host installed and the message boxes recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/fake_host.h"
#include "host/os_detect.h"
#include "host/port_driver.h"
#include "platform/win/last_error.h"
#include "recording_message_boxes.h"
#include "settings/settings.h"

inline const std::string kNotRecognisedText = "Operating System nicht erkannt !";
inline const std::string kNoServiceManagerText =
    "Keine Verbindung zum ServiceControlManager möglich.\n\nDer 'giveio.sys' Treiber kann nicht "
    "von Usern installiert werden.\n\nDas kann nur der Administrator !\n\nDieses Programm bitte "
    "einmal als Administrator starten.\nDanach ist der Treiber installiert und das Programm\n"
    "kann auch von Usern benutzt werden.\n";
inline const std::string kInstalledText = "'giveio.sys' Driver installed !";
inline const std::string kInstalledNotStartedText =
    "Driver installed but not started !\nWe will try to do this now.";
inline const std::string kAlreadyStartedText = "'giveio.sys' Driver already started !";
inline const std::string kNotStartedText = "'giveio.sys' Driver has not been started !";
inline const std::string kStartedText = "'giveio.sys' Driver started !";
inline const std::string kDeviceFailedText =
    "'giveio.sys' Devicetreiber konnte nicht geladen werden\n";
inline const std::string kDriverDevice = "\\\\.\\giveio";

using Texts = std::vector<std::string>;

// What the user was shown, in order: the text of each plain box (OK button, no icon); a beep
// or any other box stands out with a marker, so comparing with a list of texts also checks
// that nothing beeped.
inline Texts Shown(const RecordingMessageBoxes& boxes) {
  Texts shown;
  for (const MessageEvent& e : boxes.events()) {
    if (e.kind == MessageEvent::kBeep) {
      shown.push_back("<beep>");
    } else if (e.type != win::MB_OK) {
      shown.push_back("<box type " + std::to_string(e.type) + "> " + e.text);
    } else {
      shown.push_back(e.text);
    }
  }
  return shown;
}

// Resets what the host set-up touches.
inline void ResetHostState() {
  Settings = kDefaultSettings;
  OsClass = 0;
  ServiceManager = nullptr;
  win::SetLastError(win::ERROR_SUCCESS);
}

class HostTest : public ::testing::Test {
 protected:
  HostTest() { ResetHostState(); }
  ~HostTest() override {
    ResetHostState();
    Settings = {};
  }

  win::ScopedFakeHost host;
  ScopedRecordingMessageBoxes boxes;
};
