// SPDX-License-Identifier: GPL-3.0-or-later
// The busy window: its title, size and place, its many lives as one object, the rule that
// shows and removes it around an operation, and the check for a busy window of any program.
#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "busy_holder.h"
#include "panel_fixture.h"
#include "platform/framework/dialog_units.h"
#include "platform/win/window_registry.h"
#include "settings/settings.h"
#include "ui/busy_dlg.h"

namespace {

using win::FindWindowA;

bool BusyWindowUp() {
  return FindWindowA(nullptr, BusyWindowTitle);
}

class BusyWindow : public PanelTest {
 protected:
  // The busy window's outer rectangle.
  win::RECT BusyRect() const {
    win::RECT rect;
    panel_->BusyWindow.GetWindowRect(&rect);
    return rect;
  }
};

TEST_F(BusyWindow, ComesUpTitledAtItsOffsetFromThePanelWithItsOwnSize) {
  RecordingPanel& panel = OpenPanel();
  EXPECT_FALSE(BusyWindowUp());
  panel.ShowBusyWindow();
  ASSERT_TRUE(panel.BusyWindow.HasWindow());
  EXPECT_TRUE(BusyWindowUp());
  EXPECT_EQ(panel.BusyWindow.GetWindowTextA(), "QuelvaronDevil");
  EXPECT_TRUE(panel.BusyWindow.IsWindowVisible());
  // A window of its own, owned by nothing, with no caption bar: the title is never seen on
  // screen.
  const QWidget* window = panel.BusyWindow.widget();
  EXPECT_TRUE(window->isWindow());
  EXPECT_EQ(window->windowType(), Qt::Window);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowTitleHint);
  EXPECT_EQ(window->windowHandle()->transientParent(), nullptr);

  const win::RECT rect = BusyRect();
  EXPECT_EQ(rect.left, Settings.XKoord + 14);
  EXPECT_EQ(rect.top, Settings.YKoord + 190);
  // 50 x 50 dialog units of its template.
  const win::PixelRect size = win::DialogRectToPixels(0, 0, 50, 50, panel.BusyWindow.base_units());
  win::RECT client;
  panel.BusyWindow.GetClientRect(&client);
  EXPECT_EQ(client.Width(), size.width);
  EXPECT_EQ(client.Height(), size.height);
  EXPECT_EQ(rect.Width(), window->frameGeometry().width());
}

TEST_F(BusyWindow, GoesWithThePanelWhenItMoves) {
  RecordingPanel& panel = OpenPanel();
  panel.ShowBusyWindow();
  const win::RECT before = BusyRect();
  panel.widget()->move(300, 250);
  ASSERT_EQ(Settings.XKoord, panel.widget()->geometry().x());
  // The same offset from the panel's client corner as when it came up, and the same size.
  const win::RECT after = BusyRect();
  EXPECT_EQ(after.left, Settings.XKoord + 14);
  EXPECT_EQ(after.top, Settings.YKoord + 190);
  EXPECT_EQ(after.Width(), before.Width());
  EXPECT_EQ(after.Height(), before.Height());
  EXPECT_NE(after, before);

  // The next one comes up by the panel's new place.
  panel.RemoveBusyWindow();
  panel.ShowBusyWindow();
  EXPECT_EQ(BusyRect().left, Settings.XKoord + 14);
  EXPECT_EQ(BusyRect().top, Settings.YKoord + 190);
}

// The keyboard stays with the panel while the busy window is up, and the window is kept out of
// the task bar and the pager; nothing of that touches its title or its type.
TEST_F(BusyWindow, NeverTakesTheFocusAndIsAToolWindow) {
  RecordingPanel& panel = OpenPanel();
  QApplication::setActiveWindow(panel.widget());
  ASSERT_EQ(QApplication::activeWindow(), panel.widget());
  panel.ShowBusyWindow();
  QApplication::processEvents();
  const QWidget* window = panel.BusyWindow.widget();
  EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_TRUE(window->windowFlags() & Qt::WindowDoesNotAcceptFocus);
  EXPECT_EQ(window->windowType(), Qt::Window);
  EXPECT_EQ(panel.BusyWindow.dialog_template()->ex_style,
            win::WS_EX_TOOLWINDOW | win::WS_EX_NOACTIVATE);
  EXPECT_EQ(QApplication::activeWindow(), panel.widget());
  // Brought to the top, as a refused close of the panel does: still not activated.
  panel.BusyWindow.DrawAttention();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), panel.widget());
  EXPECT_TRUE(BusyWindowUp());
}

// A close request on the busy window itself (Alt+F4, a window list's close) changes nothing:
// it goes when its reason ends.
TEST_F(BusyWindow, IgnoresACloseRequest) {
  RecordingPanel& panel = OpenPanel();
  panel.ShowBusyWindow();
  panel.BusyWindow.SendMessageA(win::WM_CLOSE);
  QWidget* window = panel.BusyWindow.widget();
  ASSERT_NE(window, nullptr);
  window->close();
  QApplication::processEvents();
  EXPECT_TRUE(panel.BusyWindow.HasWindow());
  EXPECT_TRUE(panel.BusyWindow.IsWindowVisible());
  EXPECT_TRUE(BusyWindowUp());
  panel.RemoveBusyWindow();
  EXPECT_FALSE(BusyWindowUp());
}

TEST_F(BusyWindow, IsCreatedAndDestroyedManyTimes) {
  RecordingPanel& panel = OpenPanel();
  panel.RemoveBusyWindow();  // none yet: nothing happens
  EXPECT_FALSE(BusyWindowUp());
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    panel.ShowBusyWindow();
    panel.ShowBusyWindow();  // one window at a time
    EXPECT_TRUE(BusyWindowUp());
    panel.RemoveBusyWindow();
    EXPECT_FALSE(BusyWindowUp());
    EXPECT_FALSE(panel.BusyWindow.HasWindow());
  }
}

// ---- The rule ----

struct RuleCase {
  const char* name;
  int vcc_before, vpp_before;  // relays routed before the operation (the window is up then)
  int vcc_after, vpp_after;    // ... and after it
  bool up_after;
};

void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << c.name;
}

class BusyWindowRule : public BusyWindow, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(BusyWindowRule, ShowsBeforeAndRemovesAfterUnlessASupplyIsRouted) {
  const RuleCase& c = GetParam();
  RecordingPanel& panel = OpenPanel();
  panel.VccRouteCount = c.vcc_before;
  panel.VppRouteCount = c.vpp_before;
  // A supply routed from the panel has its busy window up already.
  if (!panel.NoSupplyRouted()) panel.ShowBusyWindow();
  int operations = 0;
  panel.WithBusyWindow([&] {
    ++operations;
    EXPECT_TRUE(BusyWindowUp()) << "the operation runs with the busy window up";
    panel.VccRouteCount = c.vcc_after;
    panel.VppRouteCount = c.vpp_after;
  });
  EXPECT_EQ(operations, 1);
  EXPECT_EQ(BusyWindowUp(), c.up_after);
}

INSTANTIATE_TEST_SUITE_P(Counters, BusyWindowRule,
                         ::testing::Values(RuleCase{"IdleRun", 0, 0, 0, 0, false},
                                           RuleCase{"RunWhileVccRouted", 1, 0, 1, 0, true},
                                           RuleCase{"RunWhileVppRouted", 0, 2, 0, 2, true},
                                           RuleCase{"FirstRelaySwitchedOn", 0, 0, 0, 1, true},
                                           RuleCase{"LastRelaySwitchedOff", 1, 0, 0, 0, false},
                                           RuleCase{"OneOfTwoSwitchedOff", 1, 1, 0, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BusyWindow, ASwitchOffButtonRemovesItOnlyWhenNoSupplyIsLeft) {
  RecordingPanel& panel = OpenPanel();
  panel.VccRouteCount = 2;
  panel.VppRouteCount = 1;
  panel.ShowBusyWindow();
  // "VCC aus": its own counter to 0, then the rule's second step alone.
  panel.VccRouteCount = 0;
  panel.RemoveBusyWindowUnlessRouted();
  EXPECT_TRUE(BusyWindowUp());
  // "VPP aus".
  panel.VppRouteCount = 0;
  panel.RemoveBusyWindowUnlessRouted();
  EXPECT_FALSE(BusyWindowUp());
}

// The window registry that other programs read is written once when the busy window comes up
// and once when it goes, and not at all by a run while it stays up for a routed supply.
TEST_F(BusyWindow, TheRegistryIsWrittenOncePerChange) {
  OtherProcessWindows others;  // a registry directory of the test's own
  RecordingPanel& panel = OpenPanel();
  const std::uint64_t start = win::WindowRegistryWrites();
  panel.WithBusyWindow([] {});  // a run
  EXPECT_EQ(win::WindowRegistryWrites() - start, 2u);
  panel.ShowBusyWindow();
  EXPECT_EQ(win::WindowRegistryWrites() - start, 3u);
  panel.RemoveBusyWindow();
  EXPECT_EQ(win::WindowRegistryWrites() - start, 4u);

  // A supply routed: the window is up already, and a run changes nothing.
  panel.VccRouteCount = 1;
  panel.ShowBusyWindow();
  const std::uint64_t routed = win::WindowRegistryWrites();
  panel.WithBusyWindow([] {});
  EXPECT_EQ(win::WindowRegistryWrites(), routed);
  panel.VccRouteCount = 0;
  panel.RemoveBusyWindow();
  EXPECT_EQ(win::WindowRegistryWrites() - routed, 1u);
}

// ---- Looking for busy windows ----

TEST_F(BusyWindow, CheckFindsThisProgramsOwnAndSaysSo) {
  RecordingPanel& panel = OpenPanel();
  Settings.MessageBeap = 1;
  boxes_.Clear();
  EXPECT_EQ(CheckBusyWindow(), 0);
  EXPECT_TRUE(boxes_.events().empty());

  panel.ShowBusyWindow();
  EXPECT_EQ(CheckBusyWindow(), kBusyWindowFound);
  EXPECT_EQ(boxes_.events(), (std::vector<MessageEvent>{{MessageEvent::kBeep, "", win::MB_OK},
                                                        {MessageEvent::kBox, kBusyWindowMessage,
                                                         win::MB_OK | win::MB_ICONINFORMATION}}));
}

TEST(BusyWindowMessage, IsTheFamilysText) {
  const std::string stars(44, '*');
  EXPECT_EQ(std::string(kBusyWindowMessage),
            stars + "\nDiese Aktion ist zur Zeit nicht möglich\nweil der Brenner arbeitet !!\n" +
                stars +
                "\n\nBitte warten bis der Brenner fertig ist und\ndanach noch einmal versuchen "
                "!!\n");
}

struct OtherTitleCase {
  const char* title;
  bool counts;
};

void PrintTo(const OtherTitleCase& c, std::ostream* os) {
  *os << '"' << c.title << '"';
}

class BusyWindowOfAnotherProgram : public BusyWindow,
                                   public ::testing::WithParamInterface<OtherTitleCase> {
 protected:
  void SetUp() override {
    if (!OtherProcessWindows::Available()) GTEST_SKIP() << "the holder program was not built";
  }
};

TEST_P(BusyWindowOfAnotherProgram, CountsOnlyWithTheExactTitle) {
  OtherProcessWindows others;
  OpenPanel();
  boxes_.Clear();
  ASSERT_TRUE(others.Hold({GetParam().title}));
  EXPECT_EQ(CheckBusyWindow(), GetParam().counts ? kBusyWindowFound : 0);
  EXPECT_EQ(boxes_.BoxCount(), GetParam().counts ? 1 : 0);
  others.Release();
  EXPECT_EQ(CheckBusyWindow(), 0);
}

INSTANTIATE_TEST_SUITE_P(Titles, BusyWindowOfAnotherProgram,
                         ::testing::Values(OtherTitleCase{"QuelvaronDevil", true},
                                           OtherTitleCase{"QuelvaronDevil2", false},
                                           OtherTitleCase{"QuelvaronDevi", false},
                                           OtherTitleCase{"quelvarondevil", false},
                                           OtherTitleCase{" QuelvaronDevil", false}));

}  // namespace
