// SPDX-License-Identifier: GPL-3.0-or-later
// The faults a data test's bytes point to, line by line.
//
// Each bit read back is held against what it would have read with each fault: the bit that
// was sent (a good line), a constant (stuck), another line's bit (swapped, or overridden by a
// bridge), both bits mixed (bridged). A line that fits one of them in every byte has that
// fault; a good line that read wrong only now and then is intermittent. Two data bits four
// apart that stick at the same level share one read-back status line of the cable, and are
// named as that one line; a bus that reads one byte whatever is sent is named once, as that.
#pragma once

#include <vector>

#include "checks/bus_record.h"
#include "checks/report.h"

namespace checks {

struct BusConditions {
  // CE and OE were both low while the bytes were read: a chip left in the socket drives the
  // data lines then, and can hold any of them at 0.
  bool chip_could_drive = true;
};

std::vector<Finding> BusFindings(const BusRecord& record, const BusConditions& conditions);

}  // namespace checks
