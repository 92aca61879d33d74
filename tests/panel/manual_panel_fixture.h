// SPDX-License-Identifier: GPL-3.0-or-later
// The panel for the tests of its manual side: opened as the UI tests open it (its start-up
// finds the simulated programmer), then the buttons and boxes are clicked as a user clicks
// them. ManualPanelTest moves the panel onto a recording port once it is up, so that each test
// sees the exact transfers of its clicks; ManualPanelOnSimulator leaves it on the simulator,
// whose socket shows what the clicks did.
#pragma once

#include <QAbstractButton>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "link/link.h"
#include "panel_fixture.h"
#include "platform/win/window_registry.h"
#include "recording_port.h"
#include "settings/settings.h"
#include "sim/simulated_programmer.h"
#include "ui/busy_dlg.h"

inline bool BusyWindowUp() {
  return win::FindWindowA(nullptr, BusyWindowTitle);
}

// The two codes a run of DAC loads shifted into the supply DAC, taken from the transfers to
// register 4 (data bit at each rising clock edge, latched at each rising latch edge), the last
// latched pair; {-1, -1} when nothing was latched.
struct DacCodes {
  int vcc = -1;
  int vpp = -1;
  bool operator==(const DacCodes&) const = default;
};
inline void PrintTo(const DacCodes& c, std::ostream* os) {
  *os << "VCC " << c.vcc << ", VPP " << c.vpp;
}
inline DacCodes LatchedDacCodes(const std::vector<RegWrite>& writes) {
  DacCodes latched;
  std::uint16_t shift = 0;
  std::uint8_t previous = 0;
  for (const RegWrite& w : writes) {
    if (w.reg != reg::kStrobeDac) continue;
    const auto rising = static_cast<std::uint8_t>(w.value & ~previous);
    if (rising & reg::kDacClock)
      shift = static_cast<std::uint16_t>(shift << 1 | ((w.value & reg::kDacData) ? 1 : 0));
    if (rising & reg::kDacLatch) latched = {shift >> 8, shift & 0xFF};
    previous = w.value;
  }
  return latched;
}

class ManualPanelOnSimulator : public PanelTest {
 protected:
  void SetUp() override {
    OpenPanel();
    boxes_.Clear();
  }

  RecordingPanel& panel() { return *panel_; }
  sim::SimulatedProgrammer& box() { return startup_.box(); }

  // Clicks a bound button or box as the user would.
  void Click(int control) {
    for (const CPanelDlg::BoundButton& b : CPanelDlg::BoundButtons())
      if (b.control_id == control) return (panel_.get()->*b.member).Click();
    ADD_FAILURE() << "no bound control " << control;
  }
  bool Ticked(int control) const {
    const auto* box = qobject_cast<const QAbstractButton*>(Control(control));
    return box != nullptr && box->isChecked();
  }
};

class ManualPanelTest : public ManualPanelOnSimulator {
 protected:
  void SetUp() override {
    ManualPanelOnSimulator::SetUp();
    port_.emplace();
    port_->AnswerAsPic(PicScript{.final_status = [this](std::uint8_t, const PicRegisters&) {
      busy_at_transfer_.push_back(BusyWindowUp());
      return std::uint8_t{0};
    }});
  }

  // The transfers since the test began (or since Forget()), as the programmer saw them.
  std::vector<RegWrite> Writes() const { return RegWrites(port_->ops()); }
  // Whether the busy window was up during each completed transfer.
  const std::vector<bool>& BusyAtTransfers() const { return busy_at_transfer_; }
  void Forget() {
    port_->ClearOps();
    busy_at_transfer_.clear();
  }

  // Installed once the panel is up: its start-up searched the simulator.
  std::optional<ScopedRecordingPort> port_;
  std::vector<bool> busy_at_transfer_;
};

// The relays of each supply, by socket pin.
inline constexpr int kVccRelayPins[] = {20, 26, 28, 30, 32};
inline constexpr int kVppRelayPins[] = {1, 3, 6, 8, 24, 26};

// The supply voltage on each socket pin that has one, as the simulated box switches it.
inline std::map<int, double> SupplyPins(const sim::SimulatedProgrammer& box) {
  std::map<int, double> volts;
  for (int pin : kVccRelayPins)
    if (box.RelayOn(sim::Supply::kVcc, pin)) volts[pin] += box.VccVolts();
  for (int pin : kVppRelayPins)
    if (box.RelayOn(sim::Supply::kVpp, pin)) volts[pin] += box.VppVolts();
  return volts;
}
