// The programmer link: register transfer over the printer-port handshake, read-back of the data
// bus, the shadow copies of the write-only registers, address output, the supply DAC, the
// programmer search and switch-off, and the timing primitives.
//
// Plain functions over process-wide state, used from the window thread only. Every function
// that fails shows its own message and returns a link result (0 = success).
#pragma once

#include <cstdint>

// ---- Link results ----
inline constexpr int kLinkOk = 0;
inline constexpr int kLink8255Silent = 8;   // an 8255 did not take its control word
inline constexpr int kLinkEndedEarly = 9;   // a delay or pulse train ended on a failed transfer
inline constexpr int kLinkTimeout = 10;     // handshake time-out (message already shown)

// ---- Port addresses ----
struct LinkPortSet {
  std::uint16_t data = 0;
  std::uint16_t status = 0;
  std::uint16_t control = 0;
};
extern LinkPortSet LinkPorts;

// Sets all three ports from a base address: data = base, status = base + 1, control = base + 2.
void SetLinkPorts(std::int32_t base);
