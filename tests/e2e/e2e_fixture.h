// SPDX-License-Identifier: GPL-3.0-or-later
// What every end-to-end run is built on: a client of the test's own X server that finds the
// program's windows by title and talks to them as a window manager would, and the fixtures that
// start the built quandelscope-sim on that server, in a fresh directory with a simulator set-up
// of its own, and read back what it left behind (its settings file and the simulator's trace).
//
// Deadlines: every wait has one base deadline, sized for the optimised build; a sanitizer build
// runs the program several times slower, so all of them are multiplied by one factor that the
// build sets (QS_E2E_DEADLINE_SCALE). A run that passes never waits for a deadline: it only
// bounds how long a broken run takes to fail.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "box/panel_controls.h"
#include "child_process.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/dialog_units.h"
#include "platform/win/profile.h"
#include "recording_port.h"  // kDacLoadTransfers

#ifndef QS_E2E_DEADLINE_SCALE
#define QS_E2E_DEADLINE_SCALE 1
#endif

namespace e2e {

namespace fs = std::filesystem;
using registry_test::ChildProcess;

// How many times longer every deadline is in this build (1, or more under the sanitizers).
constexpr int kDeadlineScale = QS_E2E_DEADLINE_SCALE;
constexpr int Deadline_ms(int base_ms) {
  return base_ms * kDeadlineScale;
}

constexpr int kServerStartTimeout_ms = Deadline_ms(10000);
constexpr int kServerStopTimeout_ms = Deadline_ms(5000);
constexpr int kWindowTimeout_ms = Deadline_ms(10000);
constexpr int kExitTimeout_ms = Deadline_ms(10000);
// A whole test run clicked on the panel, or a good part of one in real time.
constexpr int kRunTimeout_ms = Deadline_ms(20000);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

constexpr char kPanelTitle[] = "Quandelscope V2.34";
// Message boxes carry the application name: the program file's base name.
constexpr char kBoxTitle[] = "quandelscope-sim";

inline std::vector<int> SearchRegisters() {
  std::vector<int> r{12, 14, 6, 2, 0, 8, 4};
  r.insert(r.end(), 2 * kDacLoadTransfers, 4);
  for (int i = 0; i < 3; ++i) r.insert(r.end(), {10, 4, 8});
  r.push_back(10);
  return r;
}

inline std::vector<int> SwitchOffRegisters() {
  std::vector<int> r{10};
  r.insert(r.end(), kDacLoadTransfers, 4);
  r.insert(r.end(), {8, 0, 8, 0, 6, 2});
  r.insert(r.end(), kDacLoadTransfers, 4);
  r.push_back(4);
  return r;
}

inline bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A client of the test's X server: finds the program's windows by title and talks to them as
// a window manager would.
class XClient {
 public:
  explicit XClient(const std::string& display)
      : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (connected()) root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  ~XClient() { xcb_disconnect(connection_); }
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;

  bool connected() const { return xcb_connection_has_error(connection_) == 0; }

  // The mapped top-level windows titled `title`. Without a window manager these are the root's
  // children; with one, they sit inside the frames it has put there.
  std::vector<xcb_window_t> Windows(const std::string& title) {
    std::vector<xcb_window_t> found;
    FindTitled(root_, title, 0, found);
    return found;
  }

  // Waits for exactly one mapped window titled `title`; XCB_WINDOW_NONE when none came.
  xcb_window_t AwaitWindow(const std::string& title, int timeout_ms = kWindowTimeout_ms) {
    xcb_window_t window = XCB_WINDOW_NONE;
    WaitUntil(
        [&] {
          const std::vector<xcb_window_t> windows = Windows(title);
          if (windows.size() == 1) window = windows.front();
          return windows.size() == 1;
        },
        timeout_ms);
    return window;
  }

  struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
  };
  Geometry GeometryOf(xcb_window_t window) {
    Geometry g;
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (reply != nullptr) g = {reply->x, reply->y, reply->width, reply->height};
    std::free(reply);
    return g;
  }

  // Where the client area of `window` is on the screen.
  std::pair<int, int> ClientOrigin(xcb_window_t window) {
    std::pair<int, int> origin;
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
    if (reply != nullptr) origin = {reply->dst_x, reply->dst_y};
    std::free(reply);
    return origin;
  }

  // The values of a 32-bit property (CARDINAL, ATOM or WINDOW); empty when it is not set.
  std::vector<std::uint32_t> Property(xcb_window_t window, const char* name) {
    std::vector<std::uint32_t> values;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    if (reply != nullptr && reply->format == 32) {
      const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
      values.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return values;
  }
  bool HasAtom(xcb_window_t window, const char* property, const char* atom) {
    const std::vector<std::uint32_t> atoms = Property(window, property);
    return std::find(atoms.begin(), atoms.end(), Atom(atom)) != atoms.end();
  }

  // The frame the window manager has drawn around `window` (left, right, top, bottom), all 0
  // without one.
  std::vector<int> FrameExtents(xcb_window_t window) {
    const std::vector<std::uint32_t> extents = Property(window, "_NET_FRAME_EXTENTS");
    if (extents.size() != 4) return {0, 0, 0, 0};
    return {static_cast<int>(extents[0]), static_cast<int>(extents[1]),
            static_cast<int>(extents[2]), static_cast<int>(extents[3])};
  }

  // The outer top-left corner of `window`: its client area's corner less its frame.
  std::pair<int, int> OuterCorner(xcb_window_t window) {
    const auto [x, y] = ClientOrigin(window);
    const std::vector<int> frame = FrameExtents(window);
    return {x - frame[0], y - frame[2]};
  }

  // The values of a 32-bit property of the root window (the window manager's list of the
  // windows it manages, _NET_CLIENT_LIST; the active window, _NET_ACTIVE_WINDOW).
  std::vector<std::uint32_t> RootProperty(const char* name) { return Property(root_, name); }

  // The window among the root's children that holds `window`: itself without a window
  // manager, its frame with one.
  xcb_window_t TopLevelOf(xcb_window_t window) {
    for (;;) {
      xcb_query_tree_reply_t* tree =
          xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
      if (tree == nullptr) return XCB_WINDOW_NONE;
      const xcb_window_t parent = tree->parent;
      std::free(tree);
      if (parent == root_ || parent == XCB_WINDOW_NONE) return window;
      window = parent;
    }
  }
  // True when `upper` is stacked above `lower` (both top-level windows, framed or not).
  bool StackedAbove(xcb_window_t upper, xcb_window_t lower) {
    const xcb_window_t a = TopLevelOf(upper);
    const xcb_window_t b = TopLevelOf(lower);
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (tree == nullptr) return false;
    // The root's children, bottom first.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    int at_a = -1, at_b = -1;
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      if (children[i] == a) at_a = i;
      if (children[i] == b) at_b = i;
    }
    std::free(tree);
    return at_a >= 0 && at_b >= 0 && at_a > at_b;
  }
  // Puts `window` at the bottom of the stack, as another program coming to the top would.
  void Lower(xcb_window_t window) {
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    Sync();
  }

  // True while a window manager that keeps to the extended hints runs on the display.
  bool WindowManagerRunning() {
    const std::vector<std::uint32_t> check = Property(root_, "_NET_SUPPORTING_WM_CHECK");
    return !check.empty() && !Property(check.front(), "_NET_SUPPORTING_WM_CHECK").empty();
  }

  // Asks the window manager to add or remove states of `window` (_NET_WM_STATE), as a pager or
  // a key binding does.
  void RequestState(xcb_window_t window, bool add, const char* state,
                    const char* other_state = nullptr) {
    constexpr std::uint32_t kFromApplication = 1;
    SendToRoot(window, "_NET_WM_STATE",
               {add ? 1u : 0u, Atom(state), other_state != nullptr ? Atom(other_state) : 0,
                kFromApplication});
  }

  // Asks the window manager to minimise `window` (ICCCM WM_CHANGE_STATE to IconicState).
  void RequestIconic(xcb_window_t window) {
    constexpr std::uint32_t kIconicState = 3;
    SendToRoot(window, "WM_CHANGE_STATE", {kIconicState, 0, 0});
  }
  // Asks the window manager to bring `window` back and activate it, as a pager or taskbar does.
  void RequestActivation(xcb_window_t window) {
    constexpr std::uint32_t kFromPager = 2;
    SendToRoot(window, "_NET_ACTIVE_WINDOW", {kFromPager, XCB_CURRENT_TIME, 0});
  }

  // Moves a top-level window, as a user dragging it with a window manager would.
  void Move(xcb_window_t window, int x, int y) {
    const std::uint32_t position[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    Sync();
  }

  // A mapped top-level window of this client titled `title`, as a sibling program shows.
  xcb_window_t ShowWindow(const std::string& title) {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 64, 64, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(title.size()), title.data());
    xcb_map_window(connection_, window);
    Sync();
    return window;
  }

  // The close box: WM_DELETE_WINDOW through WM_PROTOCOLS.
  void RequestClose(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom("WM_PROTOCOLS");
    event.data.data32[0] = Atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    Sync();
  }

 private:
  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::string(name).size()), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  void SendToRoot(xcb_window_t window, const char* type, const std::vector<std::uint32_t>& data) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom(type);
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) event.data.data32[i] = data[i];
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    Sync();
  }

  void FindTitled(xcb_window_t parent, const std::string& title, int depth,
                  std::vector<xcb_window_t>& found) {
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr);
    if (tree == nullptr) return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      if (!Mapped(children[i])) continue;
      if (Title(children[i]) == title)
        found.push_back(children[i]);
      else if (depth < 2)
        FindTitled(children[i], title, depth + 1, found);
    }
    std::free(tree);
  }

  bool Mapped(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool mapped = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return mapped;
  }

  // WM_NAME, where Qt writes the bare title.
  std::string Title(xcb_window_t window) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr);
    std::string title;
    if (reply != nullptr && reply->format == 8) {
      title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                   static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    std::free(reply);
    return title;
  }

  void Sync() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
};

class ProgramEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb_ = registry_test::FindInPath("Xvfb");
    xdotool_ = registry_test::FindInPath("xdotool");
    if (xvfb_.empty() || xdotool_.empty()) GTEST_SKIP() << "Xvfb and xdotool are needed";

    std::string pattern = (fs::temp_directory_path() / "qs-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    work_ = base_ / "work";
    runtime_ = base_ / "runtime";
    fs::create_directory(work_);
    fs::create_directory(runtime_);
    fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);

    display_ = registry_test::StartXvfb(xvfb_, "1024x768x24", kServerStartTimeout_ms, server_);
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";
    x_ = std::make_unique<XClient>(display_);
    ASSERT_TRUE(x_->connected());
  }

  void TearDown() override {
    // Whatever happened, nothing outlives the test: the program, then the server.
    program_.Kill(SIGKILL);
    x_.reset();
    server_.Stop(kServerStopTimeout_ms);
    std::error_code ignored;
    if (!base_.empty() && !HasFailure()) fs::remove_all(base_, ignored);
    if (HasFailure()) std::fprintf(stderr, "left for inspection: %s\n", base_.c_str());
  }

  std::vector<std::string> ProgramEnvironment() const { return ProgramEnvironment(display_); }
  // The same on another X server (of the same user, with the same runtime directory).
  std::vector<std::string> ProgramEnvironment(const std::string& display) const {
    // A sanitizer build of the program reports leaks at exit through its exit code; libraries
    // that are not ours are left out of that.
    // The results journal goes to the test's own directory, never the user's.
    return registry_test::EnvironmentWith(
        {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "LSAN_OPTIONS",
         "XDG_STATE_HOME"},
        {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime_.string(),
         std::string("LSAN_OPTIONS=suppressions=") + E2E_LSAN_SUPPRESSIONS,
         "XDG_STATE_HOME=" + (base_ / "state").string()});
  }
  // The results journal of the programs started with ProgramEnvironment.
  fs::path JournalFile() const { return base_ / "state" / "quandelscope" / "journal.jsonl"; }

  // Starts the program in `directory`, as a user starts it there, with a simulator that runs
  // instantly (in real time with `realtime_`) and writes its trace; on `display` when one is
  // given. The program raises its scheduling priority at start-up; here it has no right to,
  // and runs on at normal priority. It is waited for with a deadline and killed (with
  // everything it started) if it is still there when the test ends.
  void StartProgram(ChildProcess& program, const fs::path& directory,
                    const std::string& display = {}) {
    fs::create_directories(directory);
    std::ofstream(directory / "quandelscope-sim.ini")
        << "[Simulator]\nRealtime=" << (realtime_ ? 1 : 0) << "\nTrace=trace.txt\n"
        << extra_simulator_settings_;
    ChildProcess::Options options;
    options.arguments = {QUANDELSCOPE_SIM};
    options.environment = ProgramEnvironment(display.empty() ? display_ : display);
    options.directory = directory.string();
    options.silence_stdout = true;
    options.silence_stderr = true;
    options.no_priority_raise = true;
    program = ChildProcess(options);
    ASSERT_TRUE(program.running());
  }
  void StartProgram() { StartProgram(program_, work_); }

  // Presses `key` in `window`: the window gets the keyboard focus first, as a click would give
  // it (there is no window manager to do it).
  void PressKey(xcb_window_t window, const char* key) {
    ChildProcess::Options options;
    options.environment = registry_test::EnvironmentWith({"DISPLAY"}, {"DISPLAY=" + display_});
    options.arguments = {xdotool_, "windowfocus", "--sync", std::to_string(window)};
    ASSERT_EQ(ChildProcess(options).Wait(), 0);
    options.arguments = {xdotool_, "key", key};
    ASSERT_EQ(ChildProcess(options).Wait(), 0);
  }

  // The registers of the transfers the simulator traced, in order.
  std::vector<int> TracedRegisters() const { return TracedRegisters(work_); }
  // The trace's last transfers are `ending`'s registers, `what` naming them in a failure.
  void ExpectTraceEndsWith(const std::vector<int>& ending, const std::string& what) const {
    const std::vector<int> registers = TracedRegisters();
    ASSERT_GE(registers.size(), ending.size()) << what;
    EXPECT_EQ(std::vector<int>(registers.end() - static_cast<std::ptrdiff_t>(ending.size()),
                               registers.end()),
              ending)
        << "the trace does not end with " << what;
  }
  static std::vector<int> TracedRegisters(const fs::path& directory) {
    std::vector<int> registers;
    std::istringstream lines(ReadFile(directory / "trace.txt"));
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string time, event;
      int reg = -1;
      if (fields >> time >> event && event == "reg" && fields >> reg) registers.push_back(reg);
    }
    return registers;
  }

  int Saved(const char* section, const char* key) const {
    return win::GetPrivateProfileIntA(section, key, -1, (work_ / "QUELVARO.INI").string().c_str());
  }
  std::string SavedText(const char* section, const char* key) const {
    char text[64] = {};
    win::GetPrivateProfileStringA(section, key, "", text, sizeof text,
                                  (work_ / "QUELVARO.INI").string().c_str());
    return text;
  }

  // More of quandelscope-sim.ini (faults), for the next start.
  std::string extra_simulator_settings_;
  // The next start's simulator runs in real time: a transfer takes 85 us, a cable test 25 s.
  bool realtime_ = false;
  std::string xvfb_;
  std::string xdotool_;
  fs::path base_;
  fs::path work_;
  fs::path runtime_;
  ChildProcess server_;
  std::string display_;
  std::unique_ptr<XClient> x_;
  ChildProcess program_;
};

// The manual side of the panel: its controls clicked with the mouse, and the trace's relay
// and supply events.
class PanelEndToEnd : public ProgramEndToEnd {
 protected:
  // Clicks control `control_id` of the panel in its middle, with the mouse, as a user would.
  // Without a window manager the panel's X window is its client area, where the template
  // places its controls.
  void ClickControl(xcb_window_t panel, int control_id) {
    const win::DialogTemplate* panel_template = win::FindDialogTemplate(kPanelTemplate);
    ASSERT_NE(panel_template, nullptr);
    const auto& controls = panel_template->controls;
    const auto control = std::find_if(controls.begin(), controls.end(),
                                      [&](const auto& c) { return c.id == control_id; });
    ASSERT_NE(control, controls.end()) << control_id;
    const win::PixelRect at = win::DialogRectToPixels(control->x, control->y, control->cx,
                                                      control->cy, win::kClassicDialogBaseUnits);
    ChildProcess::Options options;
    options.environment = registry_test::EnvironmentWith({"DISPLAY"}, {"DISPLAY=" + display_});
    options.arguments = {xdotool_,
                         "mousemove",
                         "--sync",
                         "--window",
                         std::to_string(panel),
                         std::to_string(at.x + at.width / 2),
                         std::to_string(at.y + at.height / 2),
                         "click",
                         "1"};
    ASSERT_EQ(ChildProcess(options).Wait(), 0);
  }

  // The relay and supply events of the trace, as "relay VCC 32 on" and "supply VCC 5.00".
  std::vector<std::string> RelayAndSupplyEvents() const {
    std::vector<std::string> events;
    std::istringstream lines(ReadFile(work_ / "trace.txt"));
    std::string line;
    while (std::getline(lines, line)) {
      const std::size_t event = line.find(' ') + 1;
      if (line.compare(event, 6, "relay ") == 0 || line.compare(event, 7, "supply ") == 0)
        events.push_back(line.substr(event));
    }
    return events;
  }

  static constexpr int kPanelTemplate = 102;
};

}  // namespace e2e
