#include "simview/sim_view_model.h"

#include "box/socket_pins.h"

namespace simview {

std::vector<int> SimViewModel::LitPins() const {
  std::vector<int> lit;
  for (const PinView& p : pins)
    if (p.lit) lit.push_back(p.pin);
  return lit;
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
    p.level = p.signal_line && (levels >> i & 1u) != 0;
    p.lit = p.level;
  }
  for (const RelayPin& r : kRelayPins) {
    const bool on = box.RelayOn(r.supply, r.pin);
    m.relays.push_back({r.supply, r.pin, on});
    if (!on) continue;
    PinView& p = m.pins[static_cast<std::size_t>(r.pin - 1)];
    const double volts = r.supply == sim::Supply::kVcc ? m.vcc_volts : m.vpp_volts;
    (r.supply == sim::Supply::kVcc ? p.vcc_volts : p.vpp_volts) = volts;
    if (volts > 0) p.lit = true;
  }
  m.transfers = history.LastTransfers(kListedTransfers);
  m.transfer_count = history.TransferCount();
  m.chart = history.ChartFrom(m.now_ns > kChartSpanNs ? m.now_ns - kChartSpanNs : 0);
  if (const auto ns = history.LastCeLowNs()) m.last_ce_low_us = static_cast<double>(*ns) / 1000.0;
  m.lower_8255_live = box.ChipLive(sim::Chip8255::kLower);
  m.upper_8255_live = box.ChipLive(sim::Chip8255::kUpper);
  m.faults = box.faults();
  return m;
}

}  // namespace simview
