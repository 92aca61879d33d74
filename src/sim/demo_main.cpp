// A console run on the simulated programmer, until the panel takes over the program: sets the
// box up from quandelscope-sim.ini, searches for the programmer with the default settings and
// says what it found. Exits 0 when the programmer answered and its data bus checked out.
#include <cstdio>
#include <string>

#include "link/link.h"
#include "platform/port/port_io.h"
#include "platform/win/message_box.h"
#include "settings/settings.h"
#include "sim/sim_config.h"
#include "sim/simulated_programmer.h"

namespace {

// Messages go to the console, counted, so that the run can tell a clean self-test from one
// that complained.
class ConsoleMessages final : public win::MessageBoxService {
 public:
  int Show(const std::string& text, unsigned) override {
    ++count_;
    std::fprintf(stderr, "Meldung: %s\n", text.c_str());
    return win::IDOK;
  }
  void Beep(unsigned) override {}
  int count() const { return count_; }

 private:
  int count_ = 0;
};

constexpr std::size_t kTraceLinesShown = 12;

}  // namespace

int main() {
  sim::SimulatedProgrammer box;
  box.SetMemoryTrace(true);  // a search is a few hundred events
  const sim::SimConfig config = sim::LoadSimConfig();
  sim::ApplySimConfig(config, box);

  ConsoleMessages messages;
  win::ScopedMessageBoxes message_scope(messages);
  win::ScopedPort port_scope(box);
  Settings = kDefaultSettings;
  SetLinkPorts(Settings.PortAdress);

  const int result = SearchProgrammer();
  const bool found = result == kLinkOk;
  const bool clean = found && messages.count() == 0;

  std::printf("Simulated programmer at 0x%X, %s\n", static_cast<unsigned>(box.port_base()),
              config.realtime ? "real time" : "instant");
  if (found) {
    std::printf("Programmer found: both 8255 answered, self-test %s\n",
                clean ? "passed" : "reported errors");
  } else {
    std::printf("Programmer not found (link result %d)\n", result);
  }
  std::printf("%llu transfers in %.3f ms of virtual time; VCC %.2f V, VPP %.2f V\n",
              static_cast<unsigned long long>(box.CompletedTransfers()), box.NowNs() / 1e6,
              box.VccVolts(), box.VppVolts());

  const std::vector<std::string> lines = box.TraceLines();
  std::printf("Trace, %zu events; the first %zu:\n", lines.size(),
              lines.size() < kTraceLinesShown ? lines.size() : kTraceLinesShown);
  for (std::size_t i = 0; i < lines.size() && i < kTraceLinesShown; ++i)
    std::printf("  %s\n", lines[i].c_str());
  return clean ? 0 : 1;
}
