// SPDX-License-Identifier: GPL-3.0-or-later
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

// ---- The keys and the busy window ----

// Keys sent to the panel as a user presses them: Enter and Escape on the idle panel end nothing.
// That the program has taken them shows in what it does with the click after them: it opens the
// preferences, which Escape then closes as their own cancel.
TEST_P(ProgramOnADesktop, EnterAndEscapeLeaveTheIdlePanelOpen) {
  const xcb_window_t panel = StartToIdlePanel();
  ASSERT_NE(panel, XCB_WINDOW_NONE);
  PressKey(panel, "Return");
  PressKey(panel, "Escape");
  PressKey(panel, "KP_Enter");
  ClickControl(panel, 1007);  // "Prefs"
  const xcb_window_t prefs = x_->AwaitWindow("Einstellungen");
  ASSERT_NE(prefs, XCB_WINDOW_NONE) << "the panel did not take the click after the keys";
  PressKey(prefs, "Escape");
  ASSERT_TRUE(WaitUntil([&] { return x_->Windows("Einstellungen").empty(); }, kWindowTimeout_ms));
  EXPECT_TRUE(program_.running()) << "a key ended the program";
  EXPECT_EQ(x_->Windows(kPanelTitle).size(), 1u);
  EXPECT_FALSE(fs::exists(work_ / "QUELVARO.INI")) << "a key ran the close sequence";
  CloseAndExpectSaved(panel, 10, 10);
}

// During a run the keyboard stays with the panel, the busy window never takes it: with a window
// manager the panel is still the active window and a plain key press reaches it. Escape is
// "Abbrechen": the cable test ends at a tick with the cancelled report, long before the 25 s a
// whole one takes in real time.
TEST_P(ProgramOnADesktop, EscapeDuringACableTestCancelsIt) {
  realtime_ = true;
  const xcb_window_t panel = StartToIdlePanel();
  ASSERT_NE(panel, XCB_WINDOW_NONE);
  const std::size_t before_run = TracedRegisters().size();
  ClickControl(panel, 1000);  // "Kabeltest"
  ASSERT_NE(x_->AwaitWindow("QuelvaronDevil"), XCB_WINDOW_NONE) << "no busy window in the run";
  if (Framed()) {
    EXPECT_EQ(x_->RootProperty("_NET_ACTIVE_WINDOW"), std::vector<std::uint32_t>{panel})
        << "the keyboard left the panel during the run";
    ChildProcess::Options options;
    options.environment = registry_test::EnvironmentWith({"DISPLAY"}, {"DISPLAY=" + display_});
    options.arguments = {xdotool_, "key", "Escape"};
    ASSERT_EQ(ChildProcess(options).Wait(), 0);
  } else {
    PressKey(panel, "Escape");
  }
  const xcb_window_t report = x_->AwaitWindow(kBoxTitle, kRunTimeout_ms);
  ASSERT_NE(report, XCB_WINDOW_NONE) << "no report";
  PressKey(report, "Return");
  ASSERT_TRUE(WaitUntil([&] { return x_->Windows("QuelvaronDevil").empty(); }, kWindowTimeout_ms));
  CloseAndExpectSaved(panel, 10, 10);

  // The run's transfers: a write and two reads back per byte, and the data lines to 0 at the
  // end; cut at a tick (every 2000 bytes), so neither none nor all 100000 bytes.
  std::vector<int> run = TracedRegisters();
  ASSERT_GT(run.size(), before_run + SwitchOffRegisters().size());
  run = std::vector<int>(run.begin() + static_cast<std::ptrdiff_t>(before_run),
                         run.end() - static_cast<std::ptrdiff_t>(SwitchOffRegisters().size()));
  ASSERT_EQ((run.size() - 1) % 3, 0u) << run.size();
  const std::size_t bytes = (run.size() - 1) / 3;
  EXPECT_EQ(bytes % 2000, 0u) << bytes;
  EXPECT_GT(bytes, 0u);
  EXPECT_LT(bytes, 100000u) << "the run was not cancelled";
}

// With a supply routed the busy window is up: it goes with the panel when the window manager (or
// a user's drag) moves it, at the same offset from the panel's client corner; it is listed in
// neither the task bar nor the pager; a close request on it changes nothing; a refused close of
// the panel brings it to the top, and asks the window manager for attention on it.
TEST_P(ProgramOnADesktop, TheBusyWindowGoesWithThePanelAndOutlivesACloseRequest) {
  const xcb_window_t panel = StartToIdlePanel();
  ASSERT_NE(panel, XCB_WINDOW_NONE);
  ClickControl(panel, 1012);  // VCC "5.00V"
  ClickControl(panel, 1018);  // VCC "Pin 32"
  const xcb_window_t busy = x_->AwaitWindow("QuelvaronDevil");
  ASSERT_NE(busy, XCB_WINDOW_NONE) << "no busy window while routed";
  AwaitFrame(busy);
  EXPECT_TRUE(x_->HasAtom(busy, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(x_->HasAtom(busy, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_PAGER"));
  const auto offset = [&] {
    const auto [bx, by] = x_->ClientOrigin(busy);
    const auto [px, py] = x_->ClientOrigin(panel);
    return std::make_pair(bx - px, by - py);
  };
  const std::pair<int, int> created = offset();
  const auto moved_with_it = [&](std::pair<int, int> panel_at) {
    return WaitUntil([&] { return x_->OuterCorner(panel) == panel_at && offset() == created; },
                     kWindowTimeout_ms);
  };
  x_->Move(panel, 200, 150);
  EXPECT_TRUE(moved_with_it({200, 150})) << "the busy window stayed behind";

  // A close request on the busy window; the move after it shows it has been handled.
  x_->RequestClose(busy);
  x_->Move(panel, 260, 120);
  EXPECT_TRUE(moved_with_it({260, 120}));
  EXPECT_EQ(x_->Windows("QuelvaronDevil").size(), 1u) << "the busy window went on a close request";

  // Another window over it (without a window manager it can be put under the panel); the
  // refused close of the panel brings it back to the top.
  if (!Framed()) {
    x_->Lower(busy);
    ASSERT_FALSE(x_->StackedAbove(busy, panel));
  }
  x_->RequestClose(panel);
  EXPECT_TRUE(WaitUntil([&] { return x_->StackedAbove(busy, panel); }, kWindowTimeout_ms));
  if (Framed()) {
    EXPECT_TRUE(WaitUntil(
        [&] { return x_->HasAtom(busy, "_NET_WM_STATE", "_NET_WM_STATE_DEMANDS_ATTENTION"); },
        kWindowTimeout_ms))
        << "no attention asked for the busy window";
  }
  EXPECT_TRUE(program_.running());
  EXPECT_FALSE(fs::exists(work_ / "QUELVARO.INI")) << "the refused close saved the settings";

  ClickControl(panel, 1025);  // "VCC aus"
  ASSERT_TRUE(WaitUntil([&] { return x_->Windows("QuelvaronDevil").empty(); }, kWindowTimeout_ms));
  CloseAndExpectSaved(panel, 260, 120);
}

// Two programs of the same user on two X servers: the busy window of the one routed on its
// display neither stops the other's start nor refuses its close.
TEST_P(ProgramOnADesktop, OnAnotherDisplayARoutedProgramNeitherStopsNorKeepsThisOne) {
  const xcb_window_t panel = StartToIdlePanel();
  ASSERT_NE(panel, XCB_WINDOW_NONE);
  ClickControl(panel, 1012);  // VCC "5.00V"
  ClickControl(panel, 1018);  // VCC "Pin 32"
  ASSERT_NE(x_->AwaitWindow("QuelvaronDevil"), XCB_WINDOW_NONE) << "no busy window while routed";

  ChildProcess other_server;
  const std::string other_display =
      registry_test::StartXvfb(xvfb_, "1024x768x24", kServerStartTimeout_ms, other_server);
  ASSERT_FALSE(other_display.empty()) << "the second Xvfb did not start";
  XClient other_x(other_display);
  ASSERT_TRUE(other_x.connected());
  ChildProcess other;
  const fs::path other_work = base_ / "other";
  StartProgram(other, other_work, other_display);
  const auto press = [&](xcb_window_t window, const char* key) {
    ChildProcess::Options options;
    options.environment = registry_test::EnvironmentWith({"DISPLAY"}, {"DISPLAY=" + other_display});
    options.arguments = {xdotool_, "windowfocus", "--sync", std::to_string(window)};
    ASSERT_EQ(ChildProcess(options).Wait(), 0);
    options.arguments = {xdotool_, "key", key};
    ASSERT_EQ(ChildProcess(options).Wait(), 0);
  };
  // The warning, not the busy message: then the idle panel.
  const xcb_window_t warning = other_x.AwaitWindow(kBoxTitle);
  ASSERT_NE(warning, XCB_WINDOW_NONE);
  press(warning, "Return");
  const xcb_window_t other_panel = other_x.AwaitWindow(kPanelTitle);
  ASSERT_NE(other_panel, XCB_WINDOW_NONE) << "the routed program on the other display stopped it";
  other_x.RequestClose(other_panel);
  EXPECT_EQ(other.WaitFor(kExitTimeout_ms), std::optional<int>(0)) << "its close was refused";
  EXPECT_TRUE(fs::exists(other_work / "QUELVARO.INI"));
  other_server.Stop(kServerStopTimeout_ms);

  // The routed one still keeps its own panel.
  x_->RequestClose(panel);
  ClickControl(panel, 1025);  // "VCC aus"
  ASSERT_TRUE(WaitUntil([&] { return x_->Windows("QuelvaronDevil").empty(); }, kWindowTimeout_ms));
  EXPECT_TRUE(program_.running());
  CloseAndExpectSaved(panel, 10, 10);
}

// A second copy started while the first is still starting up says so and ends with status 1;
// where a window manager offers it, it brings the first copy's window (here its start-up
// warning) forward first.
TEST_P(ProgramOnADesktop, ASecondCopyDuringTheStartBringsTheFirstForward) {
  StartProgram();
  const xcb_window_t warning = x_->AwaitWindow(kBoxTitle);
  ASSERT_NE(warning, XCB_WINDOW_NONE) << "no start-up warning";
  // In front of everything: last in the window manager's stacking order. (Whether the keyboard
  // follows is the window manager's own choice, and openbox does not always let it.)
  const auto in_front = [&](xcb_window_t window) {
    const std::vector<std::uint32_t> stacking = x_->RootProperty("_NET_CLIENT_LIST_STACKING");
    return !stacking.empty() && stacking.back() == window;
  };
  const xcb_window_t other = x_->ShowWindow("another program");
  if (Framed()) {
    // Asked again until it is in front: a request that comes before the window manager has
    // taken the new window on is dropped.
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (in_front(other)) return true;
          x_->RequestActivation(other);
          return false;
        },
        kWindowTimeout_ms))
        << "the other window did not come to the front";
  }

  const fs::path second = base_ / "second";
  fs::create_directories(second);
  ChildProcess::Options options;
  options.arguments = {QUANDELSCOPE_SIM};
  options.environment = ProgramEnvironment();
  options.directory = second.string();
  options.silence_stdout = true;
  options.stderr_file = (second / "stderr.txt").string();
  options.no_priority_raise = true;
  ChildProcess copy(options);
  EXPECT_EQ(copy.WaitFor(kExitTimeout_ms), std::optional<int>(1));
  // Its one line (a sanitizer build may add its leak report's summary after it).
  const std::string said = ReadFile(second / "stderr.txt");
  EXPECT_EQ(said.substr(0, said.find('\n') + 1),
            "quandelscope-sim: Quandelscope is already running\n");
  if (Framed()) {
    EXPECT_TRUE(WaitUntil([&] { return in_front(warning); }, kWindowTimeout_ms))
        << "the first copy was not brought forward";
  }
  EXPECT_EQ(x_->Windows(kBoxTitle).size(), 1u) << "the second copy showed a window";
}

INSTANTIATE_TEST_SUITE_P(Desktops, ProgramOnADesktop,
                         ::testing::Values(Desktop::kWindowManager, Desktop::kBareServer),
                         DesktopName);

}  // namespace
}  // namespace e2e
