// SPDX-License-Identifier: GPL-3.0-or-later
// A fresh simulated programmer per test, driven by hand through the port seam the way the link
// drives it, with the in-memory trace on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "box/register_map.h"
#include "sim/simulated_programmer.h"

class SimTest : public ::testing::Test {
 protected:
  static constexpr std::uint16_t kBase = sim::kDefaultPortBase;
  static constexpr std::uint16_t kDataPort = kBase + lpt::kDataOffset;
  static constexpr std::uint16_t kStatusPort = kBase + lpt::kStatusOffset;
  static constexpr std::uint16_t kControlPort = kBase + lpt::kControlOffset;

  // What one hand-made transfer saw, with the virtual time of each port operation.
  struct Handshake {
    bool taken = false;     // status bit 7 rose within the reads allowed
    bool finished = false;  // and fell again after the release
    std::uint64_t start_ns = 0;
    std::uint64_t request_ns = 0;  // the control write with bit 0 clear
    std::uint64_t taken_ns = 0;    // the read that showed bit 7 = 1
    std::uint64_t release_ns = 0;
    std::uint64_t finished_ns = 0;  // the read that showed bit 7 = 0
    std::uint64_t end_ns = 0;       // the clock after the last operation
    std::uint8_t final_status = 0;  // the status byte of that last read
  };

  SimTest() { box.SetMemoryTrace(true); }

  // The link's transfer, one port operation at a time: data, request, wait for bit 7 = 1,
  // release, wait for bit 7 = 0. Each wait gives up after `reads` reads.
  Handshake Transfer(std::uint8_t reg, std::uint8_t value, std::uint32_t reads = 100000) {
    return TransferOn(box, reg, value, reads);
  }
  static Handshake TransferOn(sim::SimulatedProgrammer& box, std::uint8_t reg, std::uint8_t value,
                              std::uint32_t reads = 100000) {
    Handshake h;
    h.start_ns = box.NowNs();
    box.Out(kDataPort, value);
    h.request_ns = box.NowNs();
    box.Out(kControlPort, reg & lpt::kRegisterField);
    for (std::uint32_t i = 0; i < reads && !h.taken; ++i) {
      h.taken_ns = box.NowNs();
      h.taken = (box.In(kStatusPort) & lpt::kPicAnswer) != 0;
    }
    if (h.taken) {
      h.release_ns = box.NowNs();
      box.Out(kControlPort, (reg & lpt::kRegisterField) | lpt::kRequestReleased);
      for (std::uint32_t i = 0; i < reads && !h.finished; ++i) {
        h.finished_ns = box.NowNs();
        const std::uint8_t s = box.In(kStatusPort);
        h.finished = (s & lpt::kPicAnswer) == 0;
        if (h.finished) h.final_status = s;
      }
    }
    h.end_ns = box.NowNs();
    return h;
  }

  // Both 8255 set to all outputs, as the search does first.
  void StartChips() {
    ASSERT_TRUE(Transfer(reg::kLower8255Control, reg::k8255AllOutputs).finished);
    ASSERT_TRUE(Transfer(reg::kUpper8255Control, reg::k8255AllOutputs).finished);
  }

  // The trace lines from event `from` on.
  std::vector<std::string> LinesFrom(std::size_t from) const {
    std::vector<std::string> all = box.TraceLines();
    if (from > all.size()) return {};
    return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
  }

  // Trace lines without their time stamps, from event `from` on.
  std::vector<std::string> EventsFrom(std::size_t from) const {
    std::vector<std::string> events;
    for (const std::string& line : LinesFrom(from))
      events.push_back(line.substr(line.find(' ') + 1));
    return events;
  }

  sim::SimulatedProgrammer box;
};
