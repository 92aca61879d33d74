// SPDX-License-Identifier: GPL-3.0-or-later
// What the window "Simulierter Brenner" shows, as plain data: built from the box and its recent
// history each time the window repaints, read by the painting code and by the tests alike.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/simulated_programmer.h"
#include "simview/box_history.h"

namespace simview {

using sim::TransferRecord;

// The strip chart's span of virtual time.
inline constexpr std::uint64_t kChartSpanNs = 20'000'000;
// Transfers in the window's list.
inline constexpr std::size_t kListedTransfers = 6;

struct PinView {
  int pin = 0;               // 1-32, as in the socket table
  std::string_view name;     // line name on the socket
  bool signal_line = false;  // driven by a register (every pin but GND and VCC)
  bool level = false;        // the line's level
  // Supplies routed to the pin by their relays, with the volts their DAC gives.
  std::optional<double> vcc_volts;
  std::optional<double> vpp_volts;
  // The lamp: a signal line that is high, or a pin with a live supply on it.
  bool lit = false;
};

struct RelayView {
  sim::Supply supply = sim::Supply::kVcc;
  int pin = 0;
  bool on = false;
};

// One step of a line on the strip chart: from `age_ns` before the chart's right edge ("jetzt")
// on, the line is `high`, until the next step.
struct ChartStep {
  std::uint64_t age_ns = 0;
  bool high = false;
  bool operator==(const ChartStep&) const = default;
};

struct SimViewModel {
  std::uint64_t now_ns = 0;        // the box's virtual clock
  std::uint64_t chart_now_ns = 0;  // the chart's clock at its right edge
  std::array<PinView, 32> pins{};
  double vcc_volts = 0;
  double vpp_volts = 0;
  std::vector<RelayView> relays;          // VCC 20, 26, 28, 30, 32, then VPP 1, 3, 6, 8, 24, 26
  std::vector<TransferRecord> transfers;  // newest first
  std::uint64_t transfer_count = 0;       // the box's completed transfers
  BoxHistory::Chart chart;                // the last kChartSpanNs on the chart's clock
  // The widths of the last CE and OE low pulses of the current test.
  std::optional<std::uint64_t> last_ce_low_ns;
  std::optional<std::uint64_t> last_oe_low_ns;
  bool lower_8255_live = false;
  bool upper_8255_live = false;
  sim::Faults faults;

  const PinView& Pin(int pin) const { return pins[static_cast<std::size_t>(pin - 1)]; }
  // The socket pins whose lamps are lit, in pin order.
  std::vector<int> LitPins() const;
  // The chart's trace of one strobe line (reg::kCE, reg::kOE, reg::kTimingLine), oldest step
  // first. It starts at the chart's left edge: before the box was switched on its lines were
  // undriven, low. Only when more edges fell in the span than are kept does it start later,
  // at the oldest edge kept.
  std::vector<ChartStep> Trace(std::uint8_t line) const;
};

// A pulse width as the chart gives it, in the unit that fits: "85.0 µs", "1.96 ms", "15.02 s";
// "-" for none.
std::string PulseWidthText(std::optional<std::uint64_t> ns);

// The relays of the box, in the model's order.
struct RelayPin {
  sim::Supply supply;
  int pin;
};
inline constexpr std::array<RelayPin, 11> kRelayPins{{
    {sim::Supply::kVcc, 20},
    {sim::Supply::kVcc, 26},
    {sim::Supply::kVcc, 28},
    {sim::Supply::kVcc, 30},
    {sim::Supply::kVcc, 32},
    {sim::Supply::kVpp, 1},
    {sim::Supply::kVpp, 3},
    {sim::Supply::kVpp, 6},
    {sim::Supply::kVpp, 8},
    {sim::Supply::kVpp, 24},
    {sim::Supply::kVpp, 26},
}};

SimViewModel BuildSimViewModel(const sim::SimulatedProgrammer& box, const BoxHistory& history);

}  // namespace simview
