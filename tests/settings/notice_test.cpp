// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/notice.h"

#include <gtest/gtest.h>

#include "recording_message_boxes.h"
#include "settings/settings.h"

namespace {

// Checks, through recorded message box events, when the notice functions beep, which flags they
// pass and whether the detailed text reaches the box. Each test sets up a recorder before its
// first call and compares the whole event list in order, so a beep after the box would fail too.
// The tests write the global Settings, so each ends by assigning it {} for the tests that follow.
TEST(Notice, BeepsBeforeItsBoxOnlyWhenMessageBeapIsSet) {
  struct Case {
    std::int32_t message_beap;
    std::vector<MessageEvent> expected;
  };
  const Case cases[] = {
      {0, {{MessageEvent::kBox, "Hallo", win::MB_OK | win::MB_ICONINFORMATION}}},
      {1,
       {{MessageEvent::kBeep, "", win::MB_OK},
        {MessageEvent::kBox, "Hallo", win::MB_OK | win::MB_ICONINFORMATION}}},
  };
  for (const Case& c : cases) {
    // A fresh recorder for each case keeps the events of the first case out of the comparison of
    // the second.
    ScopedRecordingMessageBoxes boxes;
    Settings.MessageBeap = c.message_beap;
    Notice("Hallo");
    EXPECT_EQ(boxes.events(), c.expected) << "MessageBeap " << c.message_beap;
  }
  Settings = {};
}

TEST(PlainMessage, NeverBeepsAndShowsNoIcon) {
  ScopedRecordingMessageBoxes boxes;
  Settings.MessageBeap = 1;
  PlainMessage("Operating System nicht erkannt !");
  EXPECT_EQ(boxes.events(),
            (std::vector<MessageEvent>{
                {MessageEvent::kBox, "Operating System nicht erkannt !", win::MB_OK}}));
  Settings = {};
}

// The detailed text travels with the box and changes nothing else: the beep, the icon and the
// text stay what they are without it.
TEST(Notice, CarriesItsDetailedTextToTheBox) {
  ScopedRecordingMessageBoxes boxes;
  Settings.MessageBeap = 1;
  Notice("Hallo", "Ursache: keine.");
  PlainMessage("Tschüss", "Befehl: keiner.");
  Notice("Ohne", "");
  EXPECT_EQ(
      boxes.events(),
      (std::vector<MessageEvent>{
          {MessageEvent::kBeep, "", win::MB_OK},
          {MessageEvent::kBox, "Hallo", win::MB_OK | win::MB_ICONINFORMATION, "Ursache: keine."},
          {MessageEvent::kBox, "Tschüss", win::MB_OK, "Befehl: keiner."},
          {MessageEvent::kBeep, "", win::MB_OK},
          {MessageEvent::kBox, "Ohne", win::MB_OK | win::MB_ICONINFORMATION}}));
  // An empty detail still counts as an entry, so three boxes give three strings; the beeps add
  // none.
  EXPECT_EQ(boxes.Details(), (std::vector<std::string>{"Ursache: keine.", "Befehl: keiner.", ""}));
  Settings = {};
}

}  // namespace
