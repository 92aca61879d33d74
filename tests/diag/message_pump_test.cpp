// SPDX-License-Identifier: GPL-3.0-or-later
// The two pumps of a run, against input queued the way a display delivers it (the window
// system's own event queue): the pump of the light show paints and leaves clicks waiting; the
// pump of a cancellable run, and the one after the show, take them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QWindow>

#include "platform/framework/message_pump.h"
#include "queued_input.h"
#include "run_fixture.h"

namespace {

TEST(MessagePump, TheWindowSystemPumpPaintsButLeavesAQueuedClickWaiting) {
  QWidget window;
  window.resize(200, 100);
  QPushButton button("Knopf", &window);
  button.setGeometry(20, 20, 120, 40);
  window.show();
  QApplication::processEvents();
  int clicks = 0, paints = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  PaintCounter counter(&button, paints);

  QueueClick(&button);
  button.update();
  win::PumpWindowSystemMessages();
  win::PumpWindowSystemMessages();
  EXPECT_EQ(clicks, 0);
  EXPECT_GE(paints, 1);

  // The click was there all along: the full pump hands it on.
  win::PumpWaitingMessages();
  EXPECT_EQ(clicks, 1);
}

using RunPumps = RunTest;

// A real click on "Abbrechen" reaches its handler at the first tick of "Kabeltest", and the
// panel repaints at every tick; a close request is refused while the run lasts.
TEST_F(RunPumps, ACancellableRunRepaintsAndTakesTheClickOnAbbrechenAtATick) {
  RecordingPanel& panel = Open();
  int paints = 0;
  bool visible_after_close = false;
  std::vector<int> commands_at_pumps;
  PaintCounter counter(panel.widget(), paints);
  AtPump(
      3,
      [&] {
        visible_after_close = panel.widget()->isVisible();
        QueueClick(panel.AbbrechenButton.widget());
      },
      [&] {
        commands_at_pumps.push_back(static_cast<int>(panel.commands.size()));
        panel.widget()->update();
        if (pumps() == 1) panel.SendMessageA(win::WM_CLOSE);
      });
  panel.commands.clear();
  Click(panel_id::kKabeltest);
  // The click queued at the third tick was taken there.
  EXPECT_EQ(Texts(), std::vector<std::string>{
                         "Vorgang abgebrochen !\n\nGesendete Bytes 6000\nLesefehler 0"});
  EXPECT_EQ(panel.commands, (std::vector<int>{panel_id::kKabeltest, panel_id::kAbbrechen}));
  EXPECT_TRUE(visible_after_close);
  EXPECT_GE(paints, 3);
}

// The close request is refused for as long as a run lasts, even when no busy window is up (its
// creation failed, or a sibling's search took it down): a close now would switch the
// programmer off under the test, which would then go on driving it.
TEST_F(RunPumps, ACloseRequestDuringARunIsRefusedWithoutABusyWindow) {
  RecordingPanel& panel = Open();
  bool visible_after_close = false;
  AtPump(2, [&] {
    panel.RemoveBusyWindow();
    panel.SendMessageA(win::WM_CLOSE);
    visible_after_close = panel.widget()->isVisible();
  });
  Click(panel_id::kKabeltest);
  EXPECT_TRUE(visible_after_close);
  EXPECT_TRUE(panel.widget()->isVisible());
  EXPECT_EQ(Texts(), std::vector<std::string>{"Gesendete Bytes 100000\nLesefehler 0"});
}

// During the show a click on a button waits; when it is dispatched at the show's end the
// panel is still locked, so it starts nothing then or later.
TEST_F(RunPumps, AClickDuringTheLightShowReachesNoHandler) {
  RecordingPanel& panel = Open();
  AtPump(5, [&] {
    QueueClick(panel.KabeltestButton.widget());
    QueueClick(panel.LightShowButton.widget());
  });
  panel.commands.clear();
  Click(panel_id::kLightShow);
  QApplication::processEvents();
  EXPECT_EQ(panel.commands, std::vector<int>{panel_id::kLightShow});
  EXPECT_TRUE(Texts().empty());
}

}  // namespace
