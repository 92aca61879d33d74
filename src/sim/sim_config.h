// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's own settings file, quandelscope-sim.ini in the working directory. It is not
// the family's QUELVARO.INI: the programs of the family never see it.
//
//   [Simulator]
//   Realtime=1          1 keeps wall-clock pace with the virtual clock, 0 runs instantly
//   PortAccessNs=1000   virtual time of one port operation (1 to 1000000)
//   PicResponseNs=41000 time the PIC takes to answer each handshake phase (0 to 10000000000)
//   Trace=              file the trace is appended to, one line per event; empty: no file
//   PortBase=378        base address the box answers at, hexadecimal (with or without 0x)
//   ViewX=, ViewY=      where the window onto the box was last (src/simview/, not read here)
//
//   [Faults]
//   NoAnswer=off        or the status byte a port without a programmer reads (0x00, 0xFF)
//   PicNeverIdle=0      1: the PIC never signals idle
//   Lower8255Dead=0     1: the lower 8255 does not take its control word
//   Upper8255Dead=0     1: the upper 8255 does not take its control word
//   DataStuckLow=0      mask of D0-D7 stuck at 0 (hexadecimal with 0x, else decimal)
//   DataStuckHigh=0     mask of D0-D7 stuck at 1
//   DataSwap=off        two data line numbers 0-7 that are crossed, such as 0,1
//   SlowPicNs=0         a slow PIC: its answer time per phase in ns, 0 = off
//   ChipInSocket=off    or the byte a chip left in the socket drives while CE and OE are low
//   CableDataOpen=0, CableDataStuckLow=0, CableDataStuckHigh=0
//                       masks of the cable's data lines D0-D7 open, stuck at 0, stuck at 1
//   CableStatusOpen=0, CableStatusStuckLow=0, CableStatusStuckHigh=0
//                       the same for status bits 3-7 (0xF8: read-back nibble, handshake answer)
//   CableControlOpen=0, CableControlStuckLow=0, CableControlStuckHigh=0
//                       the same for control bits 0-3 (0x0F: request line, register number)
//   DataBridge=off      two socket data lines 0-7 shorted together, such as 3,4
//   DataIntermittent=off  a socket data line that misreads at a rate: line,percent[,seed],
//                       such as 3,1,7 (D3 wrong in 1 % of its read-backs, generator seed 7)
//
// A missing key leaves a healthy real-time box. A value that cannot be read is replaced by its
// default, and a line on the warning stream says so.
#pragma once

#include <iostream>
#include <string>

#include "sim/simulated_programmer.h"

namespace sim {

inline constexpr char kSimConfigFile[] = "quandelscope-sim.ini";

struct SimConfig {
  bool realtime = true;
  std::uint64_t port_access_ns = kDefaultPortAccessNs;
  std::uint64_t pic_response_ns = kDefaultPicResponseNs;
  std::string trace_file;
  std::uint16_t port_base = kDefaultPortBase;
  Faults faults;
};

// Reads the settings file; a missing file gives the defaults.
SimConfig LoadSimConfig(const char* file_name = kSimConfigFile, std::ostream& warnings = std::cerr);

// Sets the box up as the settings say. A trace file that cannot be opened is reported on the
// warning stream and the box runs without one.
void ApplySimConfig(const SimConfig& config, SimulatedProgrammer& box,
                    std::ostream& warnings = std::cerr);

// Writes the keys of [Faults] whose value differs between `before` and `after`, each with the
// profile functions and in the form the file documents (off, 0/1, 0x01, 0,1, ns), so that the
// box starts with these faults next time; every other line of the file stays as it was. False
// when a key could not be written.
bool SaveFaultChanges(const Faults& before, const Faults& after,
                      const char* file_name = kSimConfigFile);

}  // namespace sim
