// How long quandelscope-sim takes from process start to the idle panel (the start-up warning
// answered), and how much memory it holds there, under the offscreen platform.
//
// How it is measured. The program takes no options and reads no environment of its own, and
// under the offscreen platform no other process can see its windows or answer its warning, so
// it cannot be timed from outside. This benchmark is a second build of the same program: run
// with "--child" it is quandelscope-sim (the same CPanelApp, the same simulated programmer
// set up from quandelscope-sim.ini in its working directory), with one addition, an observer
// of the framework's modal loops that answers the warning at once, as a user's Enter would,
// and reports when the panel's own modal loop is running. Each sample is one fresh process:
// the parent starts the child in a new empty directory and takes the time from just before
// the fork to the child's report; the child reports its resident memory at that moment and
// then closes the panel with a close request, through the whole close sequence.
//
// Two things differ from quandelscope-sim: the host is the fake host (version query, priority
// and driver answer at once, so that a benchmark run as root never changes its scheduling to
// real time), and the time measured ends at the panel's first idle moment, not at its first
// frame on a screen (there is none).
//
//   startup_bench                        both variants, then the summary as the last lines
//   startup_bench --child                one start (used by the benchmark itself)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "doubles/fake_host.h"
#include "platform/framework/dialog_window.h"
#include "platform/framework/framework.h"
#include "platform/framework/modal_loop.h"
#include "platform/port/port_io.h"
#include "sim/sim_config.h"
#include "sim/simulated_programmer.h"
#include "ui/panel_app.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr char kChildOption[] = "--child";
constexpr char kIdleReport[] = "idle";

// ---- The child: the program, answered and measured ----

long ResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

// Answers every modal window from inside its loop: message boxes with OK, the panel by
// reporting and then asking it to close, any other dialog with OK.
class AnswerAndReport final : public win::ModalLoopObserver {
 public:
  void ModalLoopStarting(QDialog& window) override {
    QPointer<QDialog> target(&window);
    QMetaObject::invokeMethod(
        &window,
        [target] {
          if (!target) return;
          if (auto* box = qobject_cast<QMessageBox*>(target.data())) {
            if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
            return;
          }
          win::CDialog* dialog = win::DialogOfWindow(target.data());
          if (!dialog) return;
          if (dialog != win::AfxGetMainWnd()) {
            dialog->EndDialog(win::IDOK);
            return;
          }
          // The panel is up and its loop idle once what its showing queued has been handled.
          QCoreApplication::sendPostedEvents();
          QCoreApplication::processEvents();
          std::printf("%s %ld\n", kIdleReport, ResidentKib());
          std::fflush(stdout);
          dialog->SendMessageA(win::WM_CLOSE);
        },
        Qt::QueuedConnection);
  }
};

int RunChild(int argc, char** argv) {
  // quandelscope-sim's main, with the fake host in place of the host stand-ins.
  static CPanelApp app;
  win::ScopedFakeHost host;
  host.driver_running = true;
  sim::SimulatedProgrammer box;
  sim::ApplySimConfig(sim::LoadSimConfig(), box);
  win::ScopedPort port_scope(box);
  AnswerAndReport answers;
  win::InstallModalLoopObserver(&answers);
  const int code = win::RunApplication(app, argc, argv);
  win::InstallModalLoopObserver(nullptr);
  return code;
}

// ---- The parent: one fresh process per sample ----

struct Sample {
  double to_idle_ms = 0;
  long resident_kib = 0;
};

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts this program as the child in `directory` and waits for its report. False when it did
// not report or did not end well.
bool StartOnce(const fs::path& directory, Sample& sample) {
  std::vector<std::string> arguments{fs::read_symlink("/proc/self/exe").string(), kChildOption};
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry)
    if (std::strncmp(*entry, "QT_QPA_PLATFORM=", 16) != 0) environment.emplace_back(*entry);
  environment.emplace_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  const std::string dir = directory.string();

  int report[2] = {-1, -1};
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t parent = ::getpid();
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(report[1], STDOUT_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd >= 0) ::dup2(null_fd, STDERR_FILENO);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return false;
  }

  std::string line;
  char c = 0;
  while (line.find('\n') == std::string::npos) {
    const ssize_t got = ::read(report[0], &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    line += c;
  }
  const auto idle = std::chrono::steady_clock::now();
  ::close(report[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  long kib = -1;
  if (std::sscanf(line.c_str(), "idle %ld", &kib) != 1) return false;
  sample.to_idle_ms = std::chrono::duration<double, std::milli>(idle - started).count();
  sample.resident_kib = kib;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Variant {
  const char* name;
  const char* sim_settings;  // quandelscope-sim.ini, or null for none
};

// As shipped: no simulator settings file, so a healthy box in real time. Instant: the search's
// transfers take no wall time, which leaves the program's own cost.
const Variant kVariants[] = {
    {"real-time simulator (as shipped)", nullptr},
    {"instant simulator", "[Simulator]\nRealtime=0\n"},
};

std::map<int, std::vector<Sample>> samples;

void BM_StartToIdlePanel(benchmark::State& state) {
  const Variant& variant = kVariants[state.range(0)];
  state.SetLabel(variant.name);
  for (auto _ : state) {
    std::string pattern = (fs::temp_directory_path() / "qs-startup-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      state.SkipWithError("no temporary directory");
      return;
    }
    const fs::path directory = pattern;
    if (variant.sim_settings)
      std::ofstream(directory / sim::kSimConfigFile) << variant.sim_settings;
    Sample sample;
    const bool ok = StartOnce(directory, sample);
    std::error_code ignored;
    fs::remove_all(directory, ignored);
    if (!ok) {
      state.SkipWithError("the program did not reach the idle panel or did not end well");
      return;
    }
    state.SetIterationTime(sample.to_idle_ms / 1000.0);
    samples[static_cast<int>(state.range(0))].push_back(sample);
  }
  const std::vector<Sample>& mine = samples[static_cast<int>(state.range(0))];
  if (!mine.empty()) state.counters["resident_MiB"] = mine.back().resident_kib / 1024.0;
}
BENCHMARK(BM_StartToIdlePanel)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(12)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], kChildOption) == 0) return RunChild(argc, argv);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\n");
  for (const auto& [index, runs] : samples) {
    if (runs.empty()) continue;
    std::vector<double> times;
    std::vector<double> resident;
    for (const Sample& s : runs) {
      times.push_back(s.to_idle_ms);
      resident.push_back(s.resident_kib / 1024.0);
    }
    std::printf("start to idle panel, %s: median %.1f ms (%zu starts, %.1f to %.1f ms)\n",
                kVariants[index].name, Median(times), times.size(),
                *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()));
    std::printf("resident memory at idle, %s: median %.1f MiB\n", kVariants[index].name,
                Median(resident));
  }
  return 0;
}
