// The built quandelscope-sim, run as a user runs it: on an X server of the test's own (Xvfb,
// no window manager), in a fresh directory with a simulator set-up of its own. It starts,
// shows the start-up warning, which is answered with the keyboard, reaches the idle panel,
// is moved, closes on the close request a window manager would send, and leaves its settings
// file and the simulator's trace behind.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "platform/framework/dialog_template.h"
#include "platform/framework/dialog_units.h"
#include "platform/win/profile.h"

namespace {

namespace fs = std::filesystem;
using registry_test::ChildProcess;

constexpr int kServerStartTimeout_ms = 10000;
constexpr int kServerStopTimeout_ms = 5000;
constexpr int kWindowTimeout_ms = 10000;
constexpr int kExitTimeout_ms = 10000;
// A whole test run clicked on the panel (a cable test takes a while under the sanitizers on two
// cores).
constexpr int kRunTimeout_ms = 40000;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

constexpr char kPanelTitle[] = "Quandelscope V2.34";
// Message boxes carry the application name: the program file's base name.
constexpr char kBoxTitle[] = "quandelscope-sim";

// A load of the supply DAC: 51 transfers to register 4.
constexpr int kDacLoadTransfers = 51;

std::vector<int> SearchRegisters() {
  std::vector<int> r{12, 14, 6, 2, 0, 8, 4};
  r.insert(r.end(), 2 * kDacLoadTransfers, 4);
  for (int i = 0; i < 3; ++i) r.insert(r.end(), {10, 4, 8});
  r.push_back(10);
  return r;
}

std::vector<int> SwitchOffRegisters() {
  std::vector<int> r{10};
  r.insert(r.end(), kDacLoadTransfers, 4);
  r.insert(r.end(), {8, 0, 8, 0, 6, 2});
  r.insert(r.end(), kDacLoadTransfers, 4);
  r.push_back(4);
  return r;
}

bool WaitUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

std::string ReadFile(const fs::path& path) {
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

  std::vector<std::string> ProgramEnvironment() const {
    // A sanitizer build of the program reports leaks at exit through its exit code; libraries
    // that are not ours are left out of that.
    return registry_test::EnvironmentWith(
        {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "LSAN_OPTIONS"},
        {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime_.string(),
         std::string("LSAN_OPTIONS=suppressions=") + E2E_LSAN_SUPPRESSIONS});
  }

  // Starts the program in `directory`, as a user starts it there, with a simulator that runs
  // instantly and writes its trace. The program raises its scheduling priority at start-up;
  // here it has no right to, and runs on at normal priority. It is waited for with a deadline
  // and killed (with everything it started) if it is still there when the test ends.
  void StartProgram(ChildProcess& program, const fs::path& directory) {
    fs::create_directories(directory);
    std::ofstream(directory / "quandelscope-sim.ini")
        << "[Simulator]\nRealtime=0\nTrace=trace.txt\n"
        << extra_simulator_settings_;
    ChildProcess::Options options;
    options.arguments = {QUANDELSCOPE_SIM};
    options.environment = ProgramEnvironment();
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

TEST_F(ProgramEndToEnd, StartsWarnsRunsIdleAndClosesSafely) {
  StartProgram();

  // The warning comes before the panel is shown.
  const xcb_window_t warning = x_->AwaitWindow(kBoxTitle);
  ASSERT_NE(warning, XCB_WINDOW_NONE) << "no start-up warning";
  EXPECT_TRUE(x_->Windows(kPanelTitle).empty());
  PressKey(warning, "Return");

  const xcb_window_t panel = x_->AwaitWindow(kPanelTitle);
  ASSERT_NE(panel, XCB_WINDOW_NONE) << "no idle panel";
  EXPECT_TRUE(WaitUntil([&] { return x_->Windows(kBoxTitle).empty(); }, kWindowTimeout_ms));
  // Where a first start puts it, with the size of its template.
  const XClient::Geometry placed = x_->GeometryOf(panel);
  EXPECT_EQ(placed.x, 10);
  EXPECT_EQ(placed.y, 10);
  EXPECT_EQ(placed.width, 534);
  EXPECT_EQ(placed.height, 301);
  EXPECT_FALSE(fs::exists(work_ / "QUELVARO.INI")) << "the programmer was found: nothing saved";
  // Its request for a raised priority changed nothing on this machine.
  EXPECT_EQ(::sched_getscheduler(program_.pid()), SCHED_OTHER);
  errno = 0;
  EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(program_.pid())), 0);

  x_->Move(panel, 100, 200);
  x_->RequestClose(panel);
  EXPECT_EQ(program_.WaitFor(kExitTimeout_ms), std::optional<int>(0))
      << "the program did not end well on the close request";

  // The settings file, as the family's programs read it.
  const std::string ini = ReadFile(work_ / "QUELVARO.INI");
  EXPECT_NE(ini.find("[Hardware]\r\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("[Quandelscope INI-Section]\r\n"), std::string::npos) << ini;
  EXPECT_EQ(SavedText("Hardware", "PortAdress"), "378");
  EXPECT_EQ(Saved("Hardware", "SearchHardware"), 2);
  EXPECT_EQ(Saved("Hardware", "TimeOut"), 1000000);
  EXPECT_EQ(Saved("Hardware", "TimeBaseKorr"), 85);
  EXPECT_EQ(Saved("Hardware", "MessageBeap"), 1);
  EXPECT_EQ(Saved("Hardware", "DebugNT"), -1);
  EXPECT_EQ(Saved("Quandelscope INI-Section", "X-Koord"), 100);
  EXPECT_EQ(Saved("Quandelscope INI-Section", "Y-Koord"), 200);

  // The search at start-up, nothing while idle, the switch-off at close.
  std::vector<int> expected = SearchRegisters();
  const std::vector<int> switch_off = SwitchOffRegisters();
  expected.insert(expected.end(), switch_off.begin(), switch_off.end());
  EXPECT_EQ(TracedRegisters(), expected);
}

TEST_F(ProgramEndToEnd, ASiblingsBusyWindowEndsTheStartWithCode1) {
  // A program of the family, running under a compatibility layer on the same display, is
  // using the programmer.
  x_->ShowWindow("QuelvaronDevil");
  StartProgram();
  const xcb_window_t message = x_->AwaitWindow(kBoxTitle);
  ASSERT_NE(message, XCB_WINDOW_NONE) << "no busy message";
  PressKey(message, "Return");
  EXPECT_EQ(program_.WaitFor(kExitTimeout_ms), std::optional<int>(1));
  EXPECT_TRUE(x_->Windows(kPanelTitle).empty());
  EXPECT_FALSE(fs::exists(work_ / "QUELVARO.INI"));
  // Not a single transfer: no search and no switch-off.
  EXPECT_EQ(TracedRegisters(), std::vector<int>{});
}

TEST_F(ProgramEndToEnd, ASecondStartBesideAnIdlePanelIsNotStopped) {
  StartProgram();
  PressKey(x_->AwaitWindow(kBoxTitle), "Return");
  ASSERT_NE(x_->AwaitWindow(kPanelTitle), XCB_WINDOW_NONE);

  // The first panel carries its version in the caption: the second start goes ahead.
  ChildProcess second;
  StartProgram(second, base_ / "second");
  const xcb_window_t warning = x_->AwaitWindow(kBoxTitle);
  ASSERT_NE(warning, XCB_WINDOW_NONE) << "the second start was stopped";
  PressKey(warning, "Return");
  ASSERT_TRUE(WaitUntil([&] { return x_->Windows(kPanelTitle).size() == 2; }, kWindowTimeout_ms));

  for (const xcb_window_t panel : x_->Windows(kPanelTitle)) x_->RequestClose(panel);
  EXPECT_EQ(program_.WaitFor(kExitTimeout_ms), std::optional<int>(0));
  EXPECT_EQ(second.WaitFor(kExitTimeout_ms), std::optional<int>(0));
}

// ---- The manual side of the panel ----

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

TEST_F(PanelEndToEnd, ARoutedSupplyKeepsThePanelUntilItIsSwitchedOff) {
  StartProgram();
  PressKey(x_->AwaitWindow(kBoxTitle), "Return");
  const xcb_window_t panel = x_->AwaitWindow(kPanelTitle);
  ASSERT_NE(panel, XCB_WINDOW_NONE) << "no idle panel";
  ASSERT_TRUE(WaitUntil([&] { return x_->Windows(kBoxTitle).empty(); }, kWindowTimeout_ms));

  ClickControl(panel, 1012);  // VCC "5.00V"
  ClickControl(panel, 1018);  // VCC "Pin 32"
  ASSERT_NE(x_->AwaitWindow("QuelvaronDevil"), XCB_WINDOW_NONE) << "no busy window while routed";

  // Refused while the supply is on the socket; the switch-off that follows is handled after it.
  x_->RequestClose(panel);
  ClickControl(panel, 1025);  // "VCC aus"
  EXPECT_TRUE(WaitUntil([&] { return x_->Windows("QuelvaronDevil").empty(); }, kWindowTimeout_ms))
      << "the busy window stayed after VCC aus";
  EXPECT_TRUE(program_.running());
  EXPECT_EQ(x_->Windows(kPanelTitle).size(), 1u) << "the panel went while VCC was routed";
  EXPECT_FALSE(fs::exists(work_ / "QUELVARO.INI")) << "the refused close saved the settings";

  x_->Move(panel, 120, 80);
  x_->RequestClose(panel);
  ASSERT_EQ(program_.WaitFor(kExitTimeout_ms), std::optional<int>(0));

  EXPECT_EQ(Saved("Quandelscope INI-Section", "X-Koord"), 120);
  EXPECT_EQ(Saved("Quandelscope INI-Section", "Y-Koord"), 80);
  // Each latch of the DAC reports both supplies: two loads at the search, one for 5.00 V, the
  // relay on and off again, one load for "VCC aus", and two at the switch-off.
  const std::vector<std::string> expected = {
      "supply VCC 0.00", "supply VPP 0.00", "supply VCC 0.00", "supply VPP 0.00",
      "supply VCC 5.00", "supply VPP 0.00", "relay VCC 32 on", "relay VCC 32 off",
      "supply VCC 0.00", "supply VPP 0.00", "supply VCC 0.00", "supply VPP 0.00",
      "supply VCC 0.00", "supply VPP 0.00"};
  EXPECT_EQ(RelayAndSupplyEvents(), expected);
}

// ---- On a desktop: with a window manager that frames the windows, and without one ----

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
  ClickControl(panel, 1007);  // "Prefs"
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
  ClickControl(panel, 1000);  // "Kabeltest"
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

INSTANTIATE_TEST_SUITE_P(Desktops, ProgramOnADesktop,
                         ::testing::Values(Desktop::kWindowManager, Desktop::kBareServer),
                         DesktopName);

// ---- The automatic tests ----

// "Kabeltest" and "BitToggle" clicked with the mouse on a programmer whose D0 is stuck low:
// each run ends with its report, the trace holds every transfer of both, and the panel is
// idle again afterwards and closes with the switch-off.
TEST_F(PanelEndToEnd, TheDataTestsRunFromTheMouseAndEndWithTheirReports) {
  extra_simulator_settings_ = "[Faults]\nDataStuckLow=0x01\n";
  StartProgram();
  // The search's bus check finds the stuck line (test byte 0xA5), then the warning.
  for (int i = 0; i < 2; ++i) {
    const xcb_window_t box = x_->AwaitWindow(kBoxTitle);
    ASSERT_NE(box, XCB_WINDOW_NONE);
    PressKey(box, "Return");
    ASSERT_TRUE(
        WaitUntil([&] { return x_->Windows(kBoxTitle) != std::vector{box}; }, kWindowTimeout_ms));
  }
  const xcb_window_t panel = x_->AwaitWindow(kPanelTitle);
  ASSERT_NE(panel, XCB_WINDOW_NONE) << "no idle panel";
  ASSERT_TRUE(WaitUntil([&] { return x_->Windows(kBoxTitle).empty(); }, kWindowTimeout_ms));

  // A whole run takes a moment on a sanitizer build.
  for (const int control : {1000, 1001}) {
    SCOPED_TRACE(control);
    ClickControl(panel, control);
    xcb_window_t report = XCB_WINDOW_NONE;
    ASSERT_TRUE(WaitUntil(
        [&] {
          const std::vector<xcb_window_t> boxes = x_->Windows(kBoxTitle);
          if (boxes.size() == 1) report = boxes.front();
          return boxes.size() == 1;
        },
        kRunTimeout_ms))
        << "no report";
    PressKey(report, "Return");
    ASSERT_TRUE(WaitUntil([&] { return x_->Windows(kBoxTitle).empty(); }, kWindowTimeout_ms));
  }
  EXPECT_TRUE(x_->Windows("QuelvaronDevil").empty()) << "a run left its busy window";

  x_->RequestClose(panel);
  ASSERT_EQ(program_.WaitFor(kExitTimeout_ms), std::optional<int>(0));

  // The search; each byte written and read back through registers 4 and 8, and the bus back
  // to 0 after each test; the switch-off.
  std::vector<int> expected = SearchRegisters();
  for (const int transfers : {100000, 25000 * 4}) {
    for (int i = 0; i < transfers; ++i) expected.insert(expected.end(), {10, 4, 8});
    expected.push_back(10);
  }
  const std::vector<int> switch_off = SwitchOffRegisters();
  expected.insert(expected.end(), switch_off.begin(), switch_off.end());
  EXPECT_EQ(TracedRegisters(), expected);
  // D0 never rose on the socket.
  EXPECT_EQ(ReadFile(work_ / "trace.txt").find(" line D0 1"), std::string::npos);
}

// ---- However the program ends ----

// The ways out that are not the close box, one run each: the four signals at the idle panel
// with both supplies routed through the panel's buttons, a signal in the middle of "Kabeltest"
// and of "Light-Show", one in the start-up warning, one when the programmer no longer answers,
// and the X server going away. Every run must end with the programmer switched off in its
// order, the settings saved, no registry entry of the process left, and the status of its way
// out from the program's own exit. Each test prints a table of its runs.
//
// Runs that must wait for the panel's work before the way out use the simulator in real time:
// its trace is then written line by line, so the test can watch it (no run takes long). The
// others run instantly and show that the buffered trace still reaches its file.
class WayOutEndToEnd : public PanelEndToEnd {
 protected:
  static constexpr int kVcc5V00 = 1012;
  static constexpr int kVccPin32 = 1018;
  static constexpr int kVpp21V0 = 1016;
  static constexpr int kVppPin1 = 1020;
  static constexpr int kKabeltest = 1000;
  static constexpr int kLightShow = 1057;

  static constexpr char kRealTime[] = "Realtime=1\n";
  static constexpr char kInstant[] = "Realtime=0\n";

  // How a run ended, as the files it left tell it.
  struct Ending {
    std::string way_out;
    std::string relays;  // relays open at the end: "all", or the ones still on
    std::string volts;   // at the last latch of the DAC
    bool saved = false;
    int status = -1;
  };

  ~WayOutEndToEnd() override { PrintTable(); }

  // A run of its own in `name` under the test's directory: a fresh working directory, settings
  // file and trace.
  void StartRun(const std::string& name, const std::string& simulator_settings) {
    work_ = base_ / name;
    fs::create_directories(work_);
    std::ofstream(work_ / "quandelscope-sim.ini") << "[Simulator]\nTrace=trace.txt\n"
                                                  << simulator_settings;
    ChildProcess::Options options;
    options.arguments = {QUANDELSCOPE_SIM};
    options.environment = ProgramEnvironment();
    options.directory = work_.string();
    options.silence_stdout = true;
    options.stderr_file = (work_ / "stderr.txt").string();
    options.no_priority_raise = true;
    program_ = ChildProcess(options);
    ASSERT_TRUE(program_.running());
    pid_ = program_.pid();
  }

  // Answers the start-up warning with the keyboard and waits for the idle panel.
  void AnswerTheWarning(xcb_window_t& panel) {
    const xcb_window_t warning = x_->AwaitWindow(kBoxTitle);
    ASSERT_NE(warning, XCB_WINDOW_NONE) << "no start-up warning";
    PressKey(warning, "Return");
    panel = x_->AwaitWindow(kPanelTitle);
    ASSERT_NE(panel, XCB_WINDOW_NONE) << "no idle panel";
    ASSERT_TRUE(WaitUntil([&] { return x_->Windows(kBoxTitle).empty(); }, kWindowTimeout_ms));
  }

  // VCC to pin 32 at 5.00 V and VPP to pin 1 at 21.0 V, with the mouse on the panel's buttons;
  // done when the trace (in real time) shows the last relay on.
  void RouteBothSupplies(xcb_window_t panel) {
    for (const int button : {kVcc5V00, kVccPin32, kVpp21V0, kVppPin1}) ClickControl(panel, button);
    ASSERT_TRUE(WaitUntil([&] { return TraceHas("relay VPP 1 on"); }, kWindowTimeout_ms))
        << "the supplies were not routed";
  }

  bool TraceHas(const std::string& event) const {
    return ReadFile(work_ / "trace.txt").find(" " + event + "\n") != std::string::npos;
  }

  void Signal(int signal_number) { ASSERT_EQ(::kill(pid_, signal_number), 0); }

  // The checks every way out must pass. `switch_off_made`: the programmer answered, so the
  // trace ends with the whole switch-off; `routed`: both supplies were on the socket until then.
  void ExpectLeftSafely(const std::string& way_out, int status, const std::string& error_line,
                        bool routed, bool switch_off_made = true) {
    SCOPED_TRACE(way_out);
    Ending ending;
    ending.way_out = way_out;
    const std::optional<int> ended = program_.WaitFor(kExitTimeout_ms);
    ASSERT_TRUE(ended.has_value()) << "the program did not end";
    ending.status = *ended;
    EXPECT_EQ(ending.status, status);
    EXPECT_FALSE(program_.ended_by_signal()) << "the signal itself ended it: no way out was taken";

    if (switch_off_made) {
      const std::vector<int> registers = TracedRegisters();
      const std::vector<int> switch_off = SwitchOffRegisters();
      ASSERT_GE(registers.size(), switch_off.size());
      EXPECT_EQ(std::vector<int>(registers.end() - static_cast<std::ptrdiff_t>(switch_off.size()),
                                 registers.end()),
                switch_off)
          << "the trace does not end with the switch-off";
    }
    if (routed) {
      // VPP to 0 V before its relay opens; VCC's relay opens before VCC goes to 0 V.
      const std::vector<std::string> expected = {"supply VCC 5.00", "supply VPP 0.00",
                                                 "relay VPP 1 off", "relay VCC 32 off",
                                                 "supply VCC 0.00", "supply VPP 0.00"};
      const std::vector<std::string> events = RelayAndSupplyEvents();
      ASSERT_GE(events.size(), expected.size());
      EXPECT_EQ(std::vector<std::string>(
                    events.end() - static_cast<std::ptrdiff_t>(expected.size()), events.end()),
                expected);
    }
    const TraceEnd end = ReadTraceEnd();
    ending.relays = end.relays_on.empty() ? "all" : "not " + end.relays_on;
    ending.volts = end.volts;
    EXPECT_EQ(ending.relays, "all");
    EXPECT_EQ(ending.volts, "VCC 0.00 V, VPP 0.00 V");
    EXPECT_EQ(end.lines_high, "") << "socket lines left high";

    ending.saved = fs::exists(work_ / "QUELVARO.INI");
    EXPECT_TRUE(ending.saved);
    EXPECT_EQ(Saved("Hardware", "TimeOut"), 1000000);
    EXPECT_EQ(RegistryEntriesOfTheRun(), std::vector<std::string>{});
    EXPECT_EQ(ReadFile(work_ / "stderr.txt"), error_line);
    endings_.push_back(ending);
  }

  struct TraceEnd {
    std::string relays_on;   // "VCC 32 VPP 1"
    std::string lines_high;  // "A0 D3"
    std::string volts = "VCC 0.00 V, VPP 0.00 V";
  };
  TraceEnd ReadTraceEnd() const {
    std::map<std::string, bool> relays;
    std::map<std::string, bool> lines;
    std::string vcc = "0.00";
    std::string vpp = "0.00";
    std::istringstream trace(ReadFile(work_ / "trace.txt"));
    std::string line;
    while (std::getline(trace, line)) {
      std::istringstream fields(line);
      std::string time, event, name, value, state;
      fields >> time >> event >> name >> value;
      if (event == "relay" && fields >> state) relays[name + " " + value] = state == "on";
      if (event == "line") lines[name] = value == "1";
      if (event == "supply") (name == "VCC" ? vcc : vpp) = value;
    }
    TraceEnd end;
    for (const auto& [relay, on] : relays)
      if (on) end.relays_on += (end.relays_on.empty() ? "" : " ") + relay;
    for (const auto& [name, high] : lines)
      if (high) end.lines_high += (end.lines_high.empty() ? "" : " ") + name;
    end.volts = "VCC " + vcc + " V, VPP " + vpp + " V";
    return end;
  }

  // The run's files in the window registry: its entries are named after its process id.
  std::vector<std::string> RegistryEntriesOfTheRun() const {
    std::vector<std::string> entries;
    std::error_code ignored;
    const std::string prefix = std::to_string(pid_) + "-";
    for (const auto& entry : fs::directory_iterator(runtime_ / "quandelscope-windows", ignored))
      if (entry.path().filename().string().rfind(prefix, 0) == 0)
        entries.push_back(entry.path().filename().string());
    return entries;
  }

  void PrintTable() const {
    if (endings_.empty()) return;
    std::printf("\n%-34s %-24s %-24s %-15s %s\n", "way out", "relays open at the end",
                "volts at the end", "settings saved", "exit status");
    for (const Ending& e : endings_)
      std::printf("%-34s %-24s %-24s %-15s %d\n", e.way_out.c_str(), e.relays.c_str(),
                  e.volts.c_str(), e.saved ? "yes" : "no", e.status);
  }

  pid_t pid_ = -1;
  std::vector<Ending> endings_;
};

TEST_F(WayOutEndToEnd, EachSignalAtTheIdlePanelSwitchesTheRoutedSuppliesOff) {
  const std::pair<int, const char*> signals[] = {
      {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};
  for (const auto& [signal_number, name] : signals) {
    StartRun(name, kRealTime);
    xcb_window_t panel = XCB_WINDOW_NONE;
    AnswerTheWarning(panel);
    RouteBothSupplies(panel);
    Signal(signal_number);
    ExpectLeftSafely(std::string(name) + " at the idle panel", 128 + signal_number, "",
                     /*routed=*/true);
  }
}

TEST_F(WayOutEndToEnd, ASignalInsideARunEndsTheRunWithTheSwitchOff) {
  // "Kabeltest": taken at the run's next progress tick, long before its 100000 steps are done.
  StartRun("Kabeltest", kRealTime);
  xcb_window_t panel = XCB_WINDOW_NONE;
  AnswerTheWarning(panel);
  RouteBothSupplies(panel);
  const std::size_t routed = TracedRegisters().size();
  ClickControl(panel, kKabeltest);
  // Past the first tick (2000 steps of three transfers): the run is well under way.
  ASSERT_TRUE(WaitUntil([&] { return TracedRegisters().size() > routed + 6000; }, 20000));
  Signal(SIGTERM);
  ExpectLeftSafely("SIGTERM during \"Kabeltest\"", 128 + SIGTERM, "", /*routed=*/true);
  const std::size_t run = TracedRegisters().size() - routed - SwitchOffRegisters().size();
  EXPECT_LT(run, 3u * 100000u) << "the run was not cut short";

  // "Light-Show": it pumps nothing but what the window system asks, between its steps and
  // through its waits, and takes the signal there. Its first socket line is the sign that it
  // runs (the search's bus check has raised data lines before).
  StartRun("Light-Show", kRealTime);
  AnswerTheWarning(panel);
  RouteBothSupplies(panel);
  const std::size_t show_from = ReadFile(work_ / "trace.txt").size();
  ClickControl(panel, kLightShow);
  ASSERT_TRUE(WaitUntil(
      [&] { return ReadFile(work_ / "trace.txt").find(" line ", show_from) != std::string::npos; },
      kWindowTimeout_ms))
      << "the light show did not start";
  Signal(SIGINT);
  ExpectLeftSafely("SIGINT during \"Light-Show\"", 128 + SIGINT, "", /*routed=*/true);
  // Each of its 30 socket lines goes high once; the show was cut after the first few.
  std::istringstream show(ReadFile(work_ / "trace.txt").substr(show_from));
  std::size_t lines_lit = 0;
  for (std::string line; std::getline(show, line);)
    if (line.find(" line ") != std::string::npos && line.ends_with(" 1")) ++lines_lit;
  EXPECT_GE(lines_lit, 1u);
  EXPECT_LT(lines_lit, 30u) << "the show was not cut short";
}

TEST_F(WayOutEndToEnd, ASignalInAModalBoxOrDialogIsTakenThereWithoutAnyBox) {
  // The start-up warning, on a box that runs instantly: the buffered trace reaches its file.
  StartRun("warning", kInstant);
  ASSERT_NE(x_->AwaitWindow(kBoxTitle), XCB_WINDOW_NONE) << "no start-up warning";
  Signal(SIGTERM);
  ExpectLeftSafely("SIGTERM in the start-up warning", 128 + SIGTERM, "", /*routed=*/false);
  std::vector<int> expected = SearchRegisters();
  const std::vector<int> switch_off = SwitchOffRegisters();
  expected.insert(expected.end(), switch_off.begin(), switch_off.end());
  EXPECT_EQ(TracedRegisters(), expected);

  // No programmer: its message, then the preferences between the attempts. The switch-off's
  // first transfer times out; one line says so, and no box is shown for it.
  StartRun("no programmer", std::string(kInstant) + "[Faults]\nNoAnswer=0xFF\n");
  const xcb_window_t message = x_->AwaitWindow(kBoxTitle);
  ASSERT_NE(message, XCB_WINDOW_NONE);
  PressKey(message, "Return");
  ASSERT_NE(x_->AwaitWindow("Einstellungen"), XCB_WINDOW_NONE) << "no preferences dialog";
  Signal(SIGHUP);
  ExpectLeftSafely("SIGHUP in the preferences", 128 + SIGHUP,
                   "quandelscope-sim: SIGHUP; the programmer did not answer, its switch-off "
                   "ended at the first failed transfer\n",
                   /*routed=*/false, /*switch_off_made=*/false);
  EXPECT_EQ(TracedRegisters(), std::vector<int>{});
}

TEST_F(WayOutEndToEnd, TheXServerGoingAwaySwitchesOffAndEndsWithStatus1) {
  StartRun("X server gone", kRealTime);
  xcb_window_t panel = XCB_WINDOW_NONE;
  AnswerTheWarning(panel);
  RouteBothSupplies(panel);
  x_.reset();
  server_.Kill(SIGTERM);
  ExpectLeftSafely("X server ended", 1,
                   "quandelscope-sim: the connection to the display was lost; the programmer "
                   "is switched off\n",
                   /*routed=*/true);
}

}  // namespace
