// SPDX-License-Identifier: GPL-3.0-or-later
// The console fallback of the message boxes: what a box says before a window system is up.
#include "platform/win/message_box.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleMessageBoxes, WriteTheTextThenTheDetailsAfterAnEmptyLine) {
  win::InstallMessageBoxes(nullptr);
  struct Case {
    std::string details;
    std::string written;
  };
  const Case cases[] = {
      {"", "Kann Hardware nicht finden !\n"},
      {"Ursache: kein Port.\nBefehl: keiner.",
       "Kann Hardware nicht finden !\n\nUrsache: kein Port.\nBefehl: keiner.\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    const int answer = win::AfxMessageBox("Kann Hardware nicht finden !", win::MB_OK, c.details);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.written);
    EXPECT_EQ(answer, win::IDOK);
  }
}

}  // namespace
