// SPDX-License-Identifier: GPL-3.0-or-later
// The link's process-wide state (shadows, ports, counters) and the Settings record, as a test
// finds them and leaves them. While the guard lives, the link is as at program start and the
// record holds the settings the test asks for (the defaults of a first start unless told);
// when it goes, both are back to all zero, however the test ended, so that no test hands
// either to the next.
//
//   class MyTest : public ::testing::Test {
//    protected:
//     ScopedLinkState link_state_;  // the first member: set before the ports and boxes
//   };
//
// The port the link talks to is not the link's: ScopedPort and ScopedRecordingPort install it.
#pragma once

#include "link/link.h"
#include "settings/settings.h"

class ScopedLinkState {
 public:
  explicit ScopedLinkState(const SettingsRecord& settings = kDefaultSettings) {
    ResetLinkState();
    Settings = settings;
  }
  ~ScopedLinkState() {
    ResetLinkState();
    Settings = {};
  }
  ScopedLinkState(const ScopedLinkState&) = delete;
  ScopedLinkState& operator=(const ScopedLinkState&) = delete;
};
