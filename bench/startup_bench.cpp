// SPDX-License-Identifier: GPL-3.0-or-later
// How soon quandelscope-sim shows its first window (the start-up warning) and its panel on an X
// server, with a window manager (openbox) and without one, against a floor: a bare Qt Widgets
// program showing one message box (startup_floor, built beside it with the same compiler and
// flags).
//
// How it is measured. The benchmark starts an X server of its own (Xvfb), and a second one with
// openbox on it, and watches each as a window manager's pager would: a window counts as shown
// when the X server reports it mapped and viewable, with its title. Each sample is one fresh
// process, timed from just before its start:
//   - the floor: until its message box is shown; the box is then closed as a close box does;
//   - the program, on the instant simulator (quandelscope-sim.ini: Realtime=0), in a working
//     directory of its own: until the warning is shown (its first window), then the warning is
//     closed as a close box does, and until the panel is shown; then the panel is closed and the
//     program must end with status 0. The panel's time is the first window's time plus the time
//     from the warning's close to the panel: what a user who answers at once waits.
// Each round takes one sample of each, in turns (the floor first in one round, the program first
// in the next), on each server, and gives the ratios of the round: first window / floor and
// panel / floor. The figures are the medians of those ratios over the rounds, with the smallest
// and largest; and the time from the warning's close to the panel, in milliseconds.
//
// The program is run as a user runs it, without the right to raise its scheduling priority
// (under root it would otherwise take a real-time one).
//
//   startup_bench [rounds] [program]   (15 rounds by default; the program is the quandelscope-sim
//                                       built beside it unless another one is named, for
//                                       instance an earlier build to compare with)
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_figure.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultRounds = 15;
constexpr auto kWindowDeadline = std::chrono::seconds(20);
constexpr auto kExitDeadline = std::chrono::seconds(20);
constexpr char kFloorTitle[] = "startup_floor";
// The program's message boxes carry its file's base name.
constexpr char kWarningTitle[] = "quandelscope-sim";
constexpr char kPanelTitlePrefix[] = "Quandelscope V";

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// ---- Processes ----

struct SpawnOptions {
  std::vector<std::string> arguments;
  std::map<std::string, std::string> environment;  // added to (or replacing) this one's
  std::string directory;
  bool no_priority_raise = false;
  int stdout_fd = -1;  // otherwise /dev/null
};

pid_t Spawn(const SpawnOptions& o) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (!o.environment.count(name) && name != "WAYLAND_DISPLAY") env.push_back(entry);
  }
  for (const auto& [name, value] : o.environment) env.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  std::vector<std::string> args = o.arguments;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  if (!o.directory.empty() && ::chdir(o.directory.c_str()) != 0) ::_exit(127);
  if (o.no_priority_raise) {
    ::prctl(PR_CAPBSET_DROP, CAP_SYS_NICE, 0, 0, 0);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_RTPRIO, &none);
    ::setrlimit(RLIMIT_NICE, &none);
  }
  const int null_fd = ::open("/dev/null", O_RDWR);
  ::dup2(o.stdout_fd >= 0 ? o.stdout_fd : null_fd, STDOUT_FILENO);
  ::dup2(null_fd, STDERR_FILENO);
  ::dup2(null_fd, STDIN_FILENO);
  ::execve(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

// The exit status of `pid`, or nullopt when it did not end in time (it is killed then).
std::optional<int> AwaitExit(pid_t pid, Clock::duration deadline) {
  const auto until = Clock::now() + deadline;
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0) return std::nullopt;
    if (Clock::now() >= until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// ---- The X server and what it shows ----

// A client that watches the server's top-level windows as they are shown.
class Watcher {
 public:
  struct Shown {
    xcb_window_t window = XCB_WINDOW_NONE;
    std::string title;
    Clock::time_point at;
  };

  explicit Watcher(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(c_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    protocols_ = Atom("WM_PROTOCOLS");
    delete_window_ = Atom("WM_DELETE_WINDOW");
    xcb_flush(c_);
  }
  ~Watcher() { xcb_disconnect(c_); }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  bool connected() const { return xcb_connection_has_error(c_) == 0; }

  // Forgets what was shown so far (window numbers of a client that has gone are given to the
  // next one).
  void Forget() {
    Drain();
    shown_.clear();
    recorded_.clear();
  }

  // The first window shown since Forget whose title `wanted` accepts, waiting for it.
  std::optional<Shown> Await(const std::function<bool(const std::string&)>& wanted) {
    const auto until = Clock::now() + kWindowDeadline;
    for (;;) {
      for (const Shown& s : shown_)
        if (wanted(s.title)) return s;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0 || !WaitForEvents(static_cast<int>(left.count()))) return std::nullopt;
    }
  }

  // The close box: WM_DELETE_WINDOW through WM_PROTOCOLS.
  void RequestClose(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = protocols_;
    event.data.data32[0] = delete_window_;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(c_);
  }

  bool WindowManagerRunning() {
    const xcb_atom_t check = Atom("_NET_SUPPORTING_WM_CHECK");
    auto* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool running = reply && xcb_get_property_value_length(reply) == 4;
    std::free(reply);
    return running;
  }

 private:
  xcb_atom_t Atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
  }

  // Handles what has arrived; waits up to `timeout_ms` when nothing has. False on a dead
  // connection or when the time is up.
  bool WaitForEvents(int timeout_ms) {
    if (Drain()) return true;
    pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    Drain();
    return connected();
  }

  // Handles every event that has arrived; true when there was one.
  bool Drain() {
    bool any = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
      any = true;
      const Clock::time_point at = Clock::now();
      switch (event->response_type & 0x7F) {
        case XCB_CREATE_NOTIFY: {
          // A new top-level window: its own map is reported too, wherever a window manager
          // puts it later.
          const auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
          const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
          xcb_change_window_attributes(c_, e->window, XCB_CW_EVENT_MASK, &mask);
          xcb_flush(c_);
          break;
        }
        case XCB_MAP_NOTIFY:
          Look(reinterpret_cast<xcb_map_notify_event_t*>(event)->window, at, 0);
          break;
        default:
          break;
      }
      std::free(event);
    }
    return any;
  }

  // A window was mapped: it, or the client inside a window manager's frame, may now be shown.
  void Look(xcb_window_t window, Clock::time_point at, int depth) {
    if (recorded_.count(window)) return;
    auto* attributes =
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable) return;
    auto* name = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
        nullptr);
    if (name && name->format == 8 && xcb_get_property_value_length(name) > 0) {
      shown_.push_back({window,
                        std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                    static_cast<std::size_t>(xcb_get_property_value_length(name))),
                        at});
      recorded_.insert(window);
      std::free(name);
      return;
    }
    std::free(name);
    if (depth >= 2) return;
    auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
    if (!tree) return;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) Look(children[i], at, depth + 1);
    std::free(tree);
  }

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_atom_t protocols_ = XCB_ATOM_NONE;
  xcb_atom_t delete_window_ = XCB_ATOM_NONE;
  std::vector<Shown> shown_;
  std::set<xcb_window_t> recorded_;
};

// An Xvfb of the benchmark's own, with openbox on it when asked.
class Desktop {
 public:
  Desktop(bool window_manager, const fs::path& home) : framed_(window_manager) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return;
    SpawnOptions server;
    server.arguments = {FindInPath("Xvfb"), "-displayfd", "1",          "-nolisten", "tcp",
                        "-screen",          "0",          "1280x800x24"};
    server.stdout_fd = pipe_fds[1];
    server_ = Spawn(server);
    ::close(pipe_fds[1]);
    std::string number;
    char ch = 0;
    pollfd p{pipe_fds[0], POLLIN, 0};
    while (::poll(&p, 1, 10000) > 0 && ::read(pipe_fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    ::close(pipe_fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    watcher_ = std::make_unique<Watcher>(display_);
    if (!watcher_->connected()) return;
    if (!window_manager) {
      ready_ = true;
      return;
    }
    SpawnOptions wm;
    wm.arguments = {FindInPath("openbox"), "--sm-disable"};
    wm.environment = {{"DISPLAY", display_}, {"HOME", home.string()}};
    window_manager_ = Spawn(wm);
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until && !watcher_->WindowManagerRunning())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ready_ = watcher_->WindowManagerRunning();
  }
  ~Desktop() {
    watcher_.reset();
    for (const pid_t pid : {window_manager_, server_}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGTERM);
      AwaitExit(pid, std::chrono::seconds(5));
    }
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool ready() const { return ready_; }
  bool framed() const { return framed_; }
  const std::string& display() const { return display_; }
  Watcher& watcher() { return *watcher_; }

 private:
  bool framed_ = false;
  bool ready_ = false;
  pid_t server_ = -1;
  pid_t window_manager_ = -1;
  std::string display_;
  std::unique_ptr<Watcher> watcher_;
};

// ---- One start of each ----

struct Places {
  std::string floor;
  std::string program;
  fs::path runtime;
  fs::path work;
};

std::map<std::string, std::string> Environment(const Desktop& desktop, const Places& places) {
  return {{"DISPLAY", desktop.display()},
          {"QT_QPA_PLATFORM", "xcb"},
          {"XDG_RUNTIME_DIR", places.runtime.string()}};
}

// Milliseconds from the start of the floor to its box; nullopt when it failed.
std::optional<double> StartFloor(Desktop& desktop, const Places& places) {
  Watcher& x = desktop.watcher();
  x.Forget();
  SpawnOptions o;
  o.arguments = {places.floor};
  o.environment = Environment(desktop, places);
  const Clock::time_point start = Clock::now();
  const pid_t pid = Spawn(o);
  const auto box = x.Await([](const std::string& t) { return t == kFloorTitle; });
  if (!box) {
    AwaitExit(pid, std::chrono::seconds(0));
    return std::nullopt;
  }
  x.RequestClose(box->window);
  if (AwaitExit(pid, kExitDeadline) != std::optional<int>(0)) return std::nullopt;
  return Ms(box->at - start);
}

struct ProgramStart {
  double first_window_ms = 0;
  double close_to_panel_ms = 0;
  double panel_ms() const { return first_window_ms + close_to_panel_ms; }
};

std::optional<ProgramStart> StartProgram(Desktop& desktop, const Places& places) {
  Watcher& x = desktop.watcher();
  x.Forget();
  SpawnOptions o;
  o.arguments = {places.program};
  o.environment = Environment(desktop, places);
  o.directory = places.work.string();
  o.no_priority_raise = true;
  const Clock::time_point start = Clock::now();
  const pid_t pid = Spawn(o);
  const auto warning = x.Await([](const std::string& t) { return t == kWarningTitle; });
  if (!warning) {
    AwaitExit(pid, std::chrono::seconds(0));
    return std::nullopt;
  }
  const Clock::time_point answered = Clock::now();
  x.RequestClose(warning->window);
  const auto panel =
      x.Await([](const std::string& t) { return t.rfind(kPanelTitlePrefix, 0) == 0; });
  if (!panel) {
    AwaitExit(pid, std::chrono::seconds(0));
    return std::nullopt;
  }
  x.RequestClose(panel->window);
  if (AwaitExit(pid, kExitDeadline) != std::optional<int>(0)) return std::nullopt;
  ProgramStart s;
  s.first_window_ms = Ms(warning->at - start);
  s.close_to_panel_ms = Ms(panel->at - answered);
  return s;
}

struct Series {
  std::vector<double> floor_ms, first_ratio, panel_ratio, close_to_panel_ms;
};

void Report(const char* where, const Series& s, int rounds) {
  const bench::Spread floor = bench::SpreadOf(s.floor_ms);
  const std::string floor_text = bench::Formatted("bare Qt message box, %.1f ms", floor.median);
  bench::Figure first;
  first.name = std::string("Start ") + where + ": first window / floor";
  first.goal = "<= 1.1";
  first.spread = bench::SpreadOf(s.first_ratio);
  first.met = first.spread.median <= 1.1;
  first.floor = floor_text;
  first.rounds = rounds;
  bench::ReportFigure(first);
  bench::Figure panel = first;
  panel.name = std::string("Start ") + where + ": panel / floor";
  panel.spread = bench::SpreadOf(s.panel_ratio);
  panel.met = panel.spread.median <= 1.1;
  bench::ReportFigure(panel);
  bench::Figure close = first;
  close.name = std::string("Start ") + where + ": warning's close to panel";
  close.goal = "<= 10 ms";
  close.format = "%.1f ms";
  close.spread = bench::SpreadOf(s.close_to_panel_ms);
  close.met = close.spread.median <= 10;
  close.floor = "none";
  bench::ReportFigure(close);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  if (FindInPath("Xvfb").empty() || FindInPath("openbox").empty()) {
    std::fprintf(stderr, "startup_bench needs Xvfb and openbox (scripts/setup installs them)\n");
    return 1;
  }
  Places places;
  places.floor = STARTUP_FLOOR;
  places.program = argc > 2 ? fs::absolute(argv[2]).string() : QUANDELSCOPE_SIM;
  // A session's runtime directory is a memory file system; so is this one where there is one.
  const fs::path scratch_parent = fs::exists("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
  std::string pattern = (scratch_parent / "qs-startup-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path scratch = pattern;
  places.runtime = scratch / "runtime";
  places.work = scratch / "work";
  fs::create_directories(places.runtime);
  fs::permissions(places.runtime, fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directories(places.work);
  fs::create_directories(scratch / "home");
  std::ofstream(places.work / "quandelscope-sim.ini") << "[Simulator]\nRealtime=0\n";

  int status = 0;
  {
    Desktop bare(false, scratch / "home");
    Desktop framed(true, scratch / "home");
    if (!bare.ready() || !framed.ready()) {
      std::fprintf(stderr, "the X servers or openbox did not come up\n");
      status = 1;
    }
    std::map<const Desktop*, Series> series;
    for (int round = 0; round < rounds && status == 0; ++round) {
      for (Desktop* desktop : {&bare, &framed}) {
        std::optional<double> floor;
        std::optional<ProgramStart> program;
        if (round % 2 == 0) {
          floor = StartFloor(*desktop, places);
          program = StartProgram(*desktop, places);
        } else {
          program = StartProgram(*desktop, places);
          floor = StartFloor(*desktop, places);
        }
        if (!floor || !program) {
          std::fprintf(stderr, "a start on %s failed (%s)\n", desktop->display().c_str(),
                       !floor ? "the floor" : "the program");
          status = 1;
          break;
        }
        Series& s = series[desktop];
        s.floor_ms.push_back(*floor);
        s.first_ratio.push_back(program->first_window_ms / *floor);
        s.panel_ratio.push_back(program->panel_ms() / *floor);
        s.close_to_panel_ms.push_back(program->close_to_panel_ms);
      }
    }
    if (status == 0) {
      Report("without a window manager", series[&bare], rounds);
      Report("under openbox", series[&framed], rounds);
    }
  }
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return status;
}
