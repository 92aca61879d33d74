// On a desktop: the built quandelscope-sim with a window manager that frames its windows
// (openbox) and on a bare X server, every test run on both. Each window shows what its template
// gives (caption, boxes, owner, place), the whole panel is on the screen, it comes back where it
// was closed without creeping, a maximise, a full screen or a minimise leave it as it was, and
// the simulator's window goes and comes back with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

enum class Desktop { kWindowManager, kBareServer };

std::string DesktopName(const ::testing::TestParamInfo<Desktop>& info) {
  return info.param == Desktop::kWindowManager ? "WithWindowManager" : "WithoutWindowManager";
}

// What a window asks the window manager to draw and allow (Motif hints).
struct MotifHints {
  std::uint32_t functions = 0;
  std::uint32_t decorations = 0;
};
constexpr std::uint32_t kFuncResize = 1u << 1;
constexpr std::uint32_t kFuncMinimize = 1u << 3;
constexpr std::uint32_t kFuncMaximize = 1u << 4;
constexpr std::uint32_t kFuncClose = 1u << 5;
constexpr std::uint32_t kDecorBorder = 1u << 1;
constexpr std::uint32_t kDecorSizing = 1u << 2;
constexpr std::uint32_t kDecorTitle = 1u << 3;
constexpr std::uint32_t kDecorMinimize = 1u << 5;
constexpr std::uint32_t kDecorMaximize = 1u << 6;

class ProgramOnADesktop : public PanelEndToEnd, public ::testing::WithParamInterface<Desktop> {
 protected:
  void SetUp() override {
    PanelEndToEnd::SetUp();
    if (IsSkipped() || HasFatalFailure() || GetParam() != Desktop::kWindowManager) return;
    const std::string openbox = registry_test::FindInPath("openbox");
    if (openbox.empty()) GTEST_SKIP() << "no window manager can be started: openbox is missing";
    fs::create_directory(base_ / "home");
    ChildProcess::Options options;
    options.arguments = {openbox, "--sm-disable"};
    options.environment = registry_test::EnvironmentWith(
        {"DISPLAY", "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"},
        {"DISPLAY=" + display_, "HOME=" + (base_ / "home").string()});
    options.silence_stdout = true;
    options.silence_stderr = true;
    window_manager_ = ChildProcess(options);
    if (!WaitUntil([&] { return x_->WindowManagerRunning(); }, kWindowTimeout_ms))
      GTEST_SKIP() << "no window manager can be started: openbox did not come up";
  }

  void TearDown() override {
    program_.Kill(SIGKILL);
    window_manager_.Stop(kServerStopTimeout_ms);
    PanelEndToEnd::TearDown();
  }

  bool Framed() const { return GetParam() == Desktop::kWindowManager; }

  MotifHints Hints(xcb_window_t window) {
    const std::vector<std::uint32_t> hints = x_->Property(window, "_MOTIF_WM_HINTS");
    if (hints.size() < 3) return {};
    return {hints[1], hints[2]};
  }

  // Waits until `window` sits in its frame (at once without a window manager).
  void AwaitFrame(xcb_window_t window) {
    if (!Framed()) return;
    ASSERT_TRUE(WaitUntil([&] { return x_->FrameExtents(window)[2] > 0; }, kWindowTimeout_ms))
        << "the window manager drew no caption bar";
  }

  // Starts the program in the work directory and answers its warning; the idle panel.
  xcb_window_t StartToIdlePanel() {
    StartProgram();
    const xcb_window_t warning = x_->AwaitWindow(kBoxTitle);
    if (warning == XCB_WINDOW_NONE) {
      ADD_FAILURE() << "no start-up warning";
      return XCB_WINDOW_NONE;
    }
    PressKey(warning, "Return");
    const xcb_window_t panel = x_->AwaitWindow(kPanelTitle);
    if (panel == XCB_WINDOW_NONE) {
      ADD_FAILURE() << "no idle panel";
      return XCB_WINDOW_NONE;
    }
    AwaitFrame(panel);
    EXPECT_TRUE(WaitUntil([&] { return x_->Windows(kBoxTitle).empty(); }, kWindowTimeout_ms));
    return panel;
  }

  // Returns once the window manager has dealt with the requests sent before about `window`: it
  // handles them in order, and shows when it has kept the window above others and let it go
  // again. Without a window manager nobody handles them.
  void AwaitRequestsHandled(xcb_window_t window) {
    if (!Framed()) return;
    for (const bool above : {true, false}) {
      x_->RequestState(window, above, "_NET_WM_STATE_ABOVE");
      ASSERT_TRUE(WaitUntil(
          [&] { return x_->HasAtom(window, "_NET_WM_STATE", "_NET_WM_STATE_ABOVE") == above; },
          kWindowTimeout_ms));
    }
  }

  void CloseAndExpectSaved(xcb_window_t panel, int x, int y) {
    x_->RequestClose(panel);
    ASSERT_EQ(program_.WaitFor(kExitTimeout_ms), std::optional<int>(0));
    EXPECT_EQ(Saved("Quandelscope INI-Section", "X-Koord"), x);
    EXPECT_EQ(Saved("Quandelscope INI-Section", "Y-Koord"), y);
  }

  ChildProcess window_manager_;
};

TEST_P(ProgramOnADesktop, EveryWindowShowsWhatItsTemplateGivesAndTheWholePanelIsOnTheScreen) {
  StartProgram();
  // The warning comes while the panel is not shown yet: a box with no owner, transient for
  // nothing, with a caption bar and a close box.
  const xcb_window_t warning = x_->AwaitWindow(kBoxTitle);
  ASSERT_NE(warning, XCB_WINDOW_NONE) << "no start-up warning";
  EXPECT_TRUE(x_->Property(warning, "WM_TRANSIENT_FOR").empty());
  EXPECT_EQ(Hints(warning).decorations & (kDecorTitle | kDecorMinimize | kDecorMaximize),
            kDecorTitle);
  PressKey(warning, "Return");

  // The panel: its outer corner where a first start puts it, its caption bar on the screen.
  const xcb_window_t panel = x_->AwaitWindow(kPanelTitle);
  ASSERT_NE(panel, XCB_WINDOW_NONE) << "no idle panel";
  AwaitFrame(panel);
  EXPECT_EQ(x_->OuterCorner(panel), std::make_pair(10, 10));
  EXPECT_EQ(x_->GeometryOf(panel).width, 534);
  EXPECT_EQ(x_->GeometryOf(panel).height, 301);
  EXPECT_EQ(x_->ClientOrigin(panel).second, 10 + x_->FrameExtents(panel)[2]);
  // A caption with a minimise box, no maximise box and no sizing border; owned by nothing, so
  // transient for nothing and modal to nothing.
  const MotifHints hints = Hints(panel);
  EXPECT_EQ(hints.decorations & (kDecorTitle | kDecorMinimize | kDecorMaximize | kDecorSizing),
            kDecorTitle | kDecorMinimize);
  EXPECT_EQ(hints.functions & (kFuncMinimize | kFuncMaximize | kFuncResize | kFuncClose),
            kFuncMinimize | kFuncClose);
  EXPECT_TRUE(x_->Property(panel, "WM_TRANSIENT_FOR").empty());
  EXPECT_FALSE(x_->HasAtom(panel, "_NET_WM_STATE", "_NET_WM_STATE_MODAL"));
  if (Framed()) {
    EXPECT_FALSE(x_->HasAtom(panel, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MAXIMIZE_VERT"));
    EXPECT_FALSE(x_->HasAtom(panel, "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_RESIZE"));
  }
  const std::pair<int, int> client = x_->ClientOrigin(panel);
  const int client_x = client.first;
  const int client_y = client.second;

  // The preferences: owned by the panel, over its client area, caption and close box only.
  ClickControl(panel, panel_id::kPrefs);
  const xcb_window_t prefs = x_->AwaitWindow("Einstellungen");
  ASSERT_NE(prefs, XCB_WINDOW_NONE) << "no preferences dialog";
  AwaitFrame(prefs);
  EXPECT_EQ(x_->Property(prefs, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t>{panel});
  EXPECT_EQ(x_->OuterCorner(prefs), std::make_pair(client_x, client_y));
  EXPECT_EQ(
      Hints(prefs).decorations & (kDecorTitle | kDecorMinimize | kDecorMaximize | kDecorSizing),
      kDecorTitle);
  if (Framed()) {
    // It has no maximise box: a full screen asked of the window manager does not hold.
    x_->RequestState(prefs, true, "_NET_WM_STATE_FULLSCREEN");
    AwaitRequestsHandled(prefs);
    EXPECT_TRUE(WaitUntil(
        [&] {
          return !x_->HasAtom(prefs, "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN") &&
                 x_->OuterCorner(prefs) == std::make_pair(client_x, client_y);
        },
        kWindowTimeout_ms));
  }
  PressKey(prefs, "Escape");
  ASSERT_TRUE(WaitUntil([&] { return x_->Windows("Einstellungen").empty(); }, kWindowTimeout_ms));

  // A run: the busy window, owned by the main window (so a click on the panel never hides it
  // behind the panel), a frame line and no caption bar, at its offset from the panel's client
  // corner; the run's message, owned by the panel.
  ClickControl(panel, panel_id::kKabeltest);
  const xcb_window_t busy = x_->AwaitWindow("QuelvaronDevil");
  ASSERT_NE(busy, XCB_WINDOW_NONE) << "no busy window";
  const xcb_window_t result = x_->AwaitWindow(kBoxTitle, kRunTimeout_ms);
  ASSERT_NE(result, XCB_WINDOW_NONE) << "no message at the end of the run";
  EXPECT_EQ(x_->Property(busy, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t>{panel});
  EXPECT_EQ(Hints(busy).decorations & (kDecorBorder | kDecorTitle), kDecorBorder);
  EXPECT_EQ(x_->OuterCorner(busy), std::make_pair(client_x + 14, client_y + 190));
  EXPECT_EQ(x_->Property(result, "WM_TRANSIENT_FOR"), std::vector<std::uint32_t>{panel});
  EXPECT_EQ(Hints(result).decorations & (kDecorTitle | kDecorMinimize | kDecorMaximize),
            kDecorTitle);
  PressKey(result, "Return");
  ASSERT_TRUE(WaitUntil([&] { return x_->Windows("QuelvaronDevil").empty(); }, kWindowTimeout_ms));

  CloseAndExpectSaved(panel, 10, 10);
}

TEST_P(ProgramOnADesktop, ClosedAt100And200ItComesBackThereEveryTime) {
  xcb_window_t panel = StartToIdlePanel();
  ASSERT_NE(panel, XCB_WINDOW_NONE);
  x_->Move(panel, 100, 200);
  ASSERT_TRUE(WaitUntil([&] { return x_->OuterCorner(panel) == std::make_pair(100, 200); },
                        kWindowTimeout_ms));
  CloseAndExpectSaved(panel, 100, 200);
  // No creep, whatever frame the window gets.
  for (int start = 1; start <= 5; ++start) {
    panel = StartToIdlePanel();
    ASSERT_NE(panel, XCB_WINDOW_NONE) << "start " << start;
    EXPECT_EQ(x_->OuterCorner(panel), std::make_pair(100, 200)) << "start " << start;
    CloseAndExpectSaved(panel, 100, 200);
    if (HasFailure()) break;
  }
}

TEST_P(ProgramOnADesktop, AMaximiseAFullScreenOrAMinimiseLeavesThePanelAsItWas) {
  const xcb_window_t panel = StartToIdlePanel();
  ASSERT_NE(panel, XCB_WINDOW_NONE);
  const std::pair<int, int> corner = x_->OuterCorner(panel);
  const auto as_it_was = [&] {
    const XClient::Geometry client = x_->GeometryOf(panel);
    return x_->OuterCorner(panel) == corner && client.width == 534 && client.height == 301 &&
           !x_->HasAtom(panel, "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN") &&
           !x_->HasAtom(panel, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT");
  };
  const std::pair<const char*, const char*> requests[] = {
      {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"},
      {"_NET_WM_STATE_FULLSCREEN", nullptr},
  };
  for (const auto& [state, other] : requests) {
    x_->RequestState(panel, true, state, other);
    AwaitRequestsHandled(panel);
    EXPECT_TRUE(WaitUntil(as_it_was, kWindowTimeout_ms)) << state;
  }
  if (Framed()) {
    // Minimised with its minimise box and brought back: the same place, and that place is saved.
    x_->RequestIconic(panel);
    ASSERT_TRUE(WaitUntil([&] { return x_->Windows(kPanelTitle).empty(); }, kWindowTimeout_ms));
    x_->RequestActivation(panel);
    ASSERT_TRUE(WaitUntil([&] { return x_->Windows(kPanelTitle).size() == 1; }, kWindowTimeout_ms));
    EXPECT_TRUE(WaitUntil(as_it_was, kWindowTimeout_ms)) << "after a minimise";
  }
  CloseAndExpectSaved(panel, corner.first, corner.second);
}

// The window "Simulierter Brenner" beside the panel: minimised with the panel and mapped again
// when the panel comes back, in the window manager's list all the while, the keyboard staying
// the panel's. (It once took the panel's unmapping for its end and was gone for the session.)
TEST_P(ProgramOnADesktop, TheSimulatorWindowIsMinimisedWithThePanelAndComesBackWithIt) {
  constexpr char kSimulatorTitle[] = "Simulierter Brenner";
  const xcb_window_t panel = StartToIdlePanel();
  ASSERT_NE(panel, XCB_WINDOW_NONE);
  const xcb_window_t view = x_->AwaitWindow(kSimulatorTitle);
  ASSERT_NE(view, XCB_WINDOW_NONE) << "no simulator window";
  if (Framed()) {
    const auto listed = [&] {
      const std::vector<std::uint32_t> clients = x_->RootProperty("_NET_CLIENT_LIST");
      return std::find(clients.begin(), clients.end(), view) != clients.end();
    };
    EXPECT_TRUE(listed());
    for (int round = 1; round <= 2; ++round) {
      x_->RequestIconic(panel);
      ASSERT_TRUE(WaitUntil(
          [&] { return x_->Windows(kPanelTitle).empty() && x_->Windows(kSimulatorTitle).empty(); },
          kWindowTimeout_ms))
          << "round " << round << ": not minimised with the panel";
      EXPECT_TRUE(listed()) << "round " << round;
      x_->RequestActivation(panel);
      ASSERT_TRUE(WaitUntil(
          [&] {
            return x_->Windows(kPanelTitle).size() == 1 &&
                   x_->Windows(kSimulatorTitle) == std::vector<xcb_window_t>{view};
          },
          kWindowTimeout_ms))
          << "round " << round << ": not back with the panel";
      EXPECT_TRUE(listed()) << "round " << round;
      EXPECT_TRUE(WaitUntil(
          [&] {
            return x_->RootProperty("_NET_ACTIVE_WINDOW") == std::vector<std::uint32_t>{panel};
          },
          kWindowTimeout_ms))
          << "round " << round << ": the keyboard went to the simulator window";
    }
  }
  // Without a window manager nothing minimises a window: it stays beside the panel.
  EXPECT_EQ(x_->Windows(kSimulatorTitle), std::vector<xcb_window_t>{view});
  x_->RequestClose(panel);
  ASSERT_EQ(program_.WaitFor(kExitTimeout_ms), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Desktops, ProgramOnADesktop,
                         ::testing::Values(Desktop::kWindowManager, Desktop::kBareServer),
                         DesktopName);

}  // namespace
}  // namespace e2e
