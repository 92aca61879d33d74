// SPDX-License-Identifier: GPL-3.0-or-later
// However the program ends, the socket goes dark: the ways out of the built quandelscope-sim
// that are not the close box (signals at the idle panel, inside a run, in a modal box; the X
// server going away), each checked in the trace, the settings file, the window registry and the
// exit status.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>

#include <cstddef>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e_fixture.h"

namespace e2e {
namespace {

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
  static constexpr int kVcc5V00 = panel_id::kVcc5V00;
  static constexpr int kVccPin32 = panel_id::kVccPin32;
  static constexpr int kVpp21V0 = panel_id::kVpp21V0;
  static constexpr int kVppPin1 = panel_id::kVppPin1;
  static constexpr int kKabeltest = panel_id::kKabeltest;
  static constexpr int kLightShow = panel_id::kLightShow;

  static constexpr char kRealTime[] = "Realtime=1\n";
  static constexpr char kInstant[] = "Realtime=0\n";

  // How a run ended, as the files it left tell it.
  struct Ending {
    std::string way_out;
    std::string relays;  // relays open at the end: "all", or the ones still on
    std::string volts;   // at the last latch of the DAC
    std::string lines_high;
    bool saved = false;
    int status = -1;
    std::string how;  // "exit 143", "killed by SIGSEGV"
  };

  ~WayOutEndToEnd() override { PrintTable(); }

  // A run of its own in `name` under the test's directory: a fresh working directory, settings
  // file and trace.
  void StartRun(const std::string& name, const std::string& simulator_settings,
                const char* program = QUANDELSCOPE_SIM) {
    work_ = base_ / name;
    fs::create_directories(work_);
    std::ofstream(work_ / "quandelscope-sim.ini") << "[Simulator]\nTrace=trace.txt\n"
                                                  << simulator_settings;
    ChildProcess::Options options;
    options.arguments = {program};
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
  // `other_status`: a second status that may stand instead. Of two signals that are both waiting
  // when the program next runs, the kernel hands over the lower-numbered one first; on a busy
  // machine that happens even 5 ms apart, and the status is then that one's.
  void ExpectLeftSafely(const std::string& way_out, int status, const std::string& error_line,
                        bool routed, bool switch_off_made = true, int other_status = -1) {
    SCOPED_TRACE(way_out);
    Ending ending;
    ending.way_out = way_out;
    const std::optional<int> ended = program_.WaitFor(kExitTimeout_ms);
    ASSERT_TRUE(ended.has_value()) << "the program did not end";
    ending.status = *ended;
    ending.how = program_.ended_by_signal() ? "killed by signal " + std::to_string(*ended - 128)
                                            : "exit " + std::to_string(*ended);
    if (ending.status != other_status) {
      EXPECT_EQ(ending.status, status);
    }
    EXPECT_FALSE(program_.ended_by_signal()) << "the signal itself ended it: no way out was taken";
    ExpectTheEndOfTheTrace(error_line, routed, switch_off_made, ending);
  }

  // What the files of a run must show after a signal's way out (`ending` has its status).
  void ExpectTheEndOfTheTrace(const std::string& error_line, bool routed, bool switch_off_made,
                              Ending& ending) {
    SCOPED_TRACE(ending.way_out);

    if (switch_off_made) {
      ExpectTraceEndsWith(SwitchOffRegisters(), "the switch-off");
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
    ending.lines_high = end.lines_high;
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

  // The run's files in the window registry: its entries are named after its process id, after
  // the name of its desktop ("<desktop>@<pid>-...").
  std::vector<std::string> RegistryEntriesOfTheRun() const {
    std::vector<std::string> entries;
    std::error_code ignored;
    const std::string prefix = std::to_string(pid_) + "-";
    for (const auto& entry : fs::directory_iterator(runtime_ / "quandelscope-windows", ignored)) {
      const std::string name = entry.path().filename().string();
      const std::size_t at = name.find('@');
      if (name.compare(at == std::string::npos ? 0 : at + 1, prefix.size(), prefix) == 0)
        entries.push_back(name);
    }
    return entries;
  }

  void PrintTable() const {
    if (endings_.empty()) return;
    std::printf("\n%-40s %-22s %-24s %-8s %-7s %s\n", "way out", "relays open at the end",
                "volts at the end", "lines", "saved", "exit status");
    for (const Ending& e : endings_)
      std::printf("%-40s %-22s %-24s %-8s %-7s %d (%s)\n", e.way_out.c_str(), e.relays.c_str(),
                  e.volts.c_str(), e.lines_high.empty() ? "all low" : e.lines_high.c_str(),
                  e.saved ? "yes" : "no", e.status, e.how.c_str());
  }

  // ---- Faults ----

  // The registers of the emergency switch-off: the lines, both levels through the DAC, the
  // last relays.
  static std::vector<int> EmergencyRegisters() {
    std::vector<int> r{10, 0, 6, 2};
    r.insert(r.end(), kDacLoadTransfers, 4);
    r.push_back(8);
    return r;
  }

  // A fault's way out: the process died of `signal_number` (a core dump where the limit allows
  // one), after the emergency switch-off, and said so in one line. Nothing is saved on this way.
  void ExpectSwitchedOffByFault(const std::string& way_out, int signal_number,
                                const char* signal_name, bool routed) {
    SCOPED_TRACE(way_out);
    Ending ending;
    ending.way_out = way_out;
    const std::optional<int> ended = program_.WaitFor(kExitTimeout_ms);
    ASSERT_TRUE(ended.has_value()) << "the program did not end";
    ending.status = *ended;
    ending.how = program_.ended_by_signal() ? std::string("killed by ") + signal_name
                                            : "exit " + std::to_string(*ended);
    EXPECT_TRUE(program_.ended_by_signal()) << "the fault's default action did not end it";
    EXPECT_EQ(ending.status, 128 + signal_number);

    ExpectTraceEndsWith(EmergencyRegisters(), "the emergency switch-off");
    if (routed) {
      // Every line low, then both levels to 0 V, then the relays open.
      std::vector<std::string> events = RelayAndSupplyEvents();
      ASSERT_GE(events.size(), 4u);
      std::vector<std::string> last(events.end() - 4, events.end());
      std::sort(last.begin() + 2, last.end());
      EXPECT_EQ(last, (std::vector<std::string>{"supply VCC 0.00", "supply VPP 0.00",
                                                "relay VCC 32 off", "relay VPP 1 off"}));
    }
    const TraceEnd end = ReadTraceEnd();
    ending.relays = end.relays_on.empty() ? "all" : "not " + end.relays_on;
    ending.volts = end.volts;
    ending.lines_high = end.lines_high;
    EXPECT_EQ(ending.relays, "all");
    EXPECT_EQ(ending.volts, "VCC 0.00 V, VPP 0.00 V");
    EXPECT_EQ(end.lines_high, "") << "socket lines left high";
    ending.saved = fs::exists(work_ / "QUELVARO.INI");
    EXPECT_EQ(ReadFile(work_ / "stderr.txt"), std::string("quandelscope-sim: ") + signal_name +
                                                  "; the programmer is switched off\n");
    endings_.push_back(ending);
  }

  // Starts "Kabeltest" and waits until it is past its first progress tick.
  void StartTheCableTest(xcb_window_t panel) {
    const std::size_t routed = TracedRegisters().size();
    ClickControl(panel, kKabeltest);
    ASSERT_TRUE(
        WaitUntil([&] { return TracedRegisters().size() > routed + 6000; }, kRunTimeout_ms));
  }

  // ---- Signals close behind each other ----

  // `first`, then `second` after `gap_us` microseconds (0: in the very next call), measured on
  // the clock rather than slept, so the gap is what it says.
  void SignalTwice(int first, int second, int gap_us) {
    ASSERT_EQ(::kill(pid_, first), 0);
    if (gap_us > 0) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(gap_us);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    ASSERT_EQ(::kill(pid_, second), 0);
  }

  // How often the runs of signals close behind each other are made: QS_WAYOUT_REPEAT, for the
  // sweep script (tests/e2e/way_out_sweep.sh); 2 in the suite.
  static int Repetitions() {
    const char* text = std::getenv("QS_WAYOUT_REPEAT");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : 2;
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
  ASSERT_TRUE(WaitUntil([&] { return TracedRegisters().size() > routed + 6000; }, kRunTimeout_ms));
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

// ---- Signals close behind each other, and the rest of the ending signals ----

// The first signal the program takes starts the way out; one close behind it (in the very next
// call, 2 ms or 5 ms later: inside the switch-off) is held until the programmer is down. The
// sweep script runs these 20 times each.
TEST_F(WayOutEndToEnd, ASecondSignalCloseBehindTheFirstNeverCutsTheSwitchOff) {
  struct Pair {
    const char* name;
    const char* dir;
    int first;
    int second;
    int gap_us;
  };
  const Pair pairs[] = {
      {"TERM+HUP back to back", "term-hup-0", SIGTERM, SIGHUP, 0},
      {"INT+INT back to back", "int-int-0", SIGINT, SIGINT, 0},
      {"TERM, HUP 2 ms later", "term-hup-2ms", SIGTERM, SIGHUP, 2000},
      {"TERM, HUP 5 ms later", "term-hup-5ms", SIGTERM, SIGHUP, 5000},
  };
  const int repetitions = Repetitions();
  for (const Pair& pair : pairs) {
    for (int run = 1; run <= repetitions; ++run) {
      StartRun(std::string(pair.dir) + "-" + std::to_string(run), kRealTime);
      xcb_window_t panel = XCB_WINDOW_NONE;
      AnswerTheWarning(panel);
      RouteBothSupplies(panel);
      SignalTwice(pair.first, pair.second, pair.gap_us);
      ExpectLeftSafely(std::string(pair.name) + " #" + std::to_string(run), 128 + pair.first, "",
                       /*routed=*/true, /*switch_off_made=*/true, 128 + pair.second);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(WayOutEndToEnd, SIGUSR1IsAWayOutLikeTheOthers) {
  StartRun("SIGUSR1", kRealTime);
  xcb_window_t panel = XCB_WINDOW_NONE;
  AnswerTheWarning(panel);
  RouteBothSupplies(panel);
  Signal(SIGUSR1);
  ExpectLeftSafely("SIGUSR1 at the idle panel", 128 + SIGUSR1, "", /*routed=*/true);
}

// The program in the foreground of an interactive shell on a terminal that is then closed: the
// kernel hangs up the shell and the program, and the shell passes its hang-up on to the
// program, so two come close together; its standard error is the terminal that has gone. A
// small wrapper shell that ignores the hang-up itself records the program's exit status.
TEST_F(WayOutEndToEnd, AClosedTerminalSwitchesOffItsForegroundProgram) {
  const std::string bash = registry_test::FindInPath("bash");
  if (bash.empty()) GTEST_SKIP() << "bash is needed";
  work_ = base_ / "terminal closed";
  fs::create_directories(work_);
  std::ofstream(work_ / "quandelscope-sim.ini") << "[Simulator]\nTrace=trace.txt\n" << kRealTime;

  std::vector<std::string> environment = ProgramEnvironment();
  environment.push_back("TERM=dumb");
  std::vector<char*> env;
  for (std::string& e : environment) env.push_back(e.data());
  env.push_back(nullptr);
  const std::string directory = work_.string();

  int terminal = -1;
  const pid_t shell = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE}) ::signal(s, SIG_DFL);
    if (::chdir(directory.c_str()) != 0) ::_exit(97);
    ::execle(bash.c_str(), "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr),
             env.data());
    ::_exit(98);
  }
  const std::string command =
      "sh -c 'trap \"\" HUP; (trap - HUP; exec sh -c \"echo \\$\\$ > pid.txt; exec "
      "\\\"\\$0\\\"\" " +
      std::string(QUANDELSCOPE_SIM) + "); echo $? > status.txt'\n";
  ASSERT_EQ(::write(terminal, command.data(), command.size()),
            static_cast<ssize_t>(command.size()));
  // The terminal's output is read and dropped, so the shell never waits on a full terminal.
  std::atomic<bool> draining{true};
  std::thread drain([terminal, &draining] {
    char buffer[4096];
    while (draining) {
      pollfd readable{terminal, POLLIN, 0};
      if (::poll(&readable, 1, 20) > 0 && ::read(terminal, buffer, sizeof buffer) <= 0) return;
    }
  });
  ASSERT_TRUE(WaitUntil([&] { return !ReadFile(work_ / "pid.txt").empty(); }, kWindowTimeout_ms))
      << "the program was not started";
  pid_ = std::atoi(ReadFile(work_ / "pid.txt").c_str());

  xcb_window_t panel = XCB_WINDOW_NONE;
  AnswerTheWarning(panel);
  RouteBothSupplies(panel);
  // Closed as a terminal window closes: the other side of the terminal goes away.
  draining = false;
  drain.join();
  ::close(terminal);

  const bool ended =
      WaitUntil([&] { return ReadFile(work_ / "status.txt").find('\n') != std::string::npos; },
                kExitTimeout_ms);
  if (!ended) ::kill(pid_, SIGKILL);
  ::kill(shell, SIGKILL);
  ::waitpid(shell, nullptr, 0);
  ASSERT_TRUE(ended) << "the program did not end when its terminal was closed";

  Ending ending;
  ending.way_out = "terminal closed (hang-up, twice)";
  ending.status = std::atoi(ReadFile(work_ / "status.txt").c_str());
  ending.how = "exit " + std::to_string(ending.status);
  EXPECT_EQ(ending.status, 128 + SIGHUP);
  ExpectTheEndOfTheTrace("", /*routed=*/true, /*switch_off_made=*/true, ending);
}

// ---- Faults ----

// A fault sent from outside, at the idle panel and during a cable test, and a real one raised
// inside the program (the test build's hook): each ends with the emergency switch-off, a line
// that says so, and the signal's own death.
TEST_F(WayOutEndToEnd, AFaultStillTakesTheSuppliesDown) {
  const std::pair<int, const char*> faults[] = {{SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}};
  for (const auto& [signal_number, name] : faults) {
    StartRun(std::string(name) + " idle", kRealTime);
    xcb_window_t panel = XCB_WINDOW_NONE;
    AnswerTheWarning(panel);
    RouteBothSupplies(panel);
    Signal(signal_number);
    ExpectSwitchedOffByFault(std::string(name) + " at the idle panel", signal_number, name,
                             /*routed=*/true);

    StartRun(std::string(name) + " Kabeltest", kRealTime);
    AnswerTheWarning(panel);
    RouteBothSupplies(panel);
    StartTheCableTest(panel);
    Signal(signal_number);
    ExpectSwitchedOffByFault(std::string(name) + " during \"Kabeltest\"", signal_number, name,
                             /*routed=*/true);
  }

  // The hook faults at the cable test's step 0x77 (a write through a null pointer).
  StartRun("real fault", kRealTime, QUANDELSCOPE_SIM_FAULT_HOOK);
  xcb_window_t panel = XCB_WINDOW_NONE;
  AnswerTheWarning(panel);
  RouteBothSupplies(panel);
  ClickControl(panel, kKabeltest);
  ExpectSwitchedOffByFault("a real fault in \"Kabeltest\" (test hook)", SIGSEGV, "SIGSEGV",
                           /*routed=*/true);
}

}  // namespace
}  // namespace e2e
