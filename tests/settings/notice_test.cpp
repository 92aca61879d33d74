#include "settings/notice.h"

#include <gtest/gtest.h>

#include "recording_message_boxes.h"
#include "settings/settings.h"

namespace {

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

}  // namespace
