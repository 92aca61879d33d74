// SPDX-License-Identifier: GPL-3.0-or-later
#include "simview/sim_view_model.h"

#include <cstdio>

#include "box/socket_pins.h"

namespace simview {

std::vector<int> SimViewModel::LitPins() const {
  std::vector<int> lit;
  for (const PinView& p : pins)
    if (p.lit) lit.push_back(p.pin);
  return lit;
}

// Turns the chart's edges into ages counted back from its right edge, keeping only those where
// this one line changes.
std::vector<ChartStep> SimViewModel::Trace(std::uint8_t line) const {
  const std::uint64_t from = chart_now_ns > kChartSpanNs ? chart_now_ns - kChartSpanNs : 0;
  // An edge stamped later than the chart's right edge gets age 0; the unsigned subtraction would
  // wrap.
  const auto age = [&](std::uint64_t t) { return t < chart_now_ns ? chart_now_ns - t : 0; };
  bool level = (chart.lines_at_start & line) != 0;
  // With the clock at 5 ms, `from` is 0 and the first step still gets the full 20 ms, so the trace
  // reaches the left edge. At 30 ms with a chart starting at 12 ms, it gets 18 ms.
  std::vector<ChartStep> steps{
      {chart.start_ns <= from ? kChartSpanNs : age(chart.start_ns), level}};
  for (const StrobeEdge& e : chart.edges) {
    const bool next = (e.lines & line) != 0;
    if (next == level) continue;
    steps.push_back({age(e.time_ns), next});
    level = next;
  }
  return steps;
}

std::string PulseWidthText(std::optional<std::uint64_t> ns) {
  if (!ns) return "-";
  char text[32];
  // The unit is chosen after rounding: 999.96 us is "1.00 ms", not "1000.0 us".
  if (*ns < 999'950)
    std::snprintf(text, sizeof text, "%.1f \u00b5s", static_cast<double>(*ns) / 1e3);
  else if (*ns < 999'995'000)
    std::snprintf(text, sizeof text, "%.2f ms", static_cast<double>(*ns) / 1e6);
  else
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(*ns) / 1e9);
  return text;
}

SimViewModel BuildSimViewModel(const sim::SimulatedProgrammer& box, const BoxHistory& history) {
  SimViewModel m;
  m.now_ns = box.NowNs();
  m.vcc_volts = box.VccVolts();
  m.vpp_volts = box.VppVolts();
  const std::uint32_t levels = box.SocketLevels();
  for (std::size_t i = 0; i < kSocketPins.size(); ++i) {
    const SocketPin& row = kSocketPins[i];
    PinView& p = m.pins[i];
    p.pin = row.pin;
    p.name = row.name;
    p.signal_line = row.reg >= 0;
    // Bit i of `levels` belongs to row i of the socket table; a pin without a register stays low
    // whatever its bit.
    p.level = p.signal_line && (levels >> i & 1u) != 0;
    p.lit = p.level;
  }
  // Runs after the pin loop, which would overwrite `lit`. Pin 26 has a relay for each supply and
  // can carry both voltages.
  for (const RelayPin& r : kRelayPins) {
    const bool on = box.RelayOn(r.supply, r.pin);
    m.relays.push_back({r.supply, r.pin, on});
    if (!on) continue;
    PinView& p = m.pins[static_cast<std::size_t>(r.pin - 1)];
    const double volts = r.supply == sim::Supply::kVcc ? m.vcc_volts : m.vpp_volts;
    (r.supply == sim::Supply::kVcc ? p.vcc_volts : p.vpp_volts) = volts;
    // A closed relay at 0 V records its volts but leaves the lamp as the signal level set it.
    if (volts > 0) p.lit = true;
  }
  m.transfers = box.LastTransfers(kListedTransfers);
  // SimulatorWindow::Stale compares this count and `now_ns` with the box to decide on another
  // repaint.
  m.transfer_count = box.CompletedTransfers();
  m.chart_now_ns = history.ChartTime(m.now_ns);
  // The same left edge as in Trace, held at 0 during the first 20 ms.
  m.chart = history.ChartFrom(m.chart_now_ns > kChartSpanNs ? m.chart_now_ns - kChartSpanNs : 0);
  m.last_ce_low_ns = history.LastLowNs(reg::kCE);
  m.last_oe_low_ns = history.LastLowNs(reg::kOE);
  m.lower_8255_live = box.ChipLive(sim::Chip8255::kLower);
  m.upper_8255_live = box.ChipLive(sim::Chip8255::kUpper);
  m.faults = box.faults();
  return m;
}

}  // namespace simview
