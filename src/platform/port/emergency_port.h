// SPDX-License-Identifier: GPL-3.0-or-later
// The emergency switch-off: what a crash (a fault, an assertion, abort()) still does to the
// programmer before the process dies.
//
// A crashed process can trust nothing of its own state: the shadows, the level codes, the port
// objects and the heap may be what the fault left of them. So this switch-off reads none of it.
// It writes fixed values only, the switch-off's own constants, through the port the process
// already holds, and it knows that port from a record of its own:
//
//   the record  the kind of port (a ppdev descriptor, a direct-I/O base, or a port object of the
//               process's own: the simulated programmer, a test port), the base, and the number
//               of status reads a handshake wait may take. It lives alone in a page that is
//               read-only except while it is being set, so a stray write faults instead of
//               changing it, and it carries a check value over all its fields. A record whose
//               check fails is not used: nothing is written.
//   the steps   a release of the request line and a wait for the PIC's idle (a transfer the
//               crash cut in half is finished first), then: D0-D7 low; A16-A19 low and the VCC
//               relays of pins 20, 26, 28, 30 open; A0-A15 low; CE, OE, the timing line and
//               the DAC lines low; both supplies to code 0 through the DAC; the VPP relays and
//               the VCC relay of pin 32 open. Every line is low before the levels go to 0, so
//               the chip in the socket never sees a line above its supply, and VPP is at 0
//               before its relays open. (The orderly switch-off keeps VCC's level until its
//               relays have opened; knowing no shadow, this one cannot tell which relays to
//               keep, and register 8 holds the VPP relays and VCC's pin 32 together.)
//   the waits   each one at most the recorded count of status reads, the link's TimeOut; the
//               first wait that runs out ends the switch-off, as in the orderly one.
//
// EmergencySwitchOff allocates nothing, takes no lock and calls nothing that is not safe in a
// signal handler: ppdev ioctls on the held descriptor, or the port instructions (after ioperm
// for the calling thread, since the permission is per thread). A port object is called
// through its virtual In and Out; the simulated programmer is made ready for that first.
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>

#include "box/register_map.h"

#include "platform/port/port_io.h"

namespace win {

enum class EmergencyPortKind : std::uint32_t { kNone = 0, kPpdev = 1, kDirectIo = 2, kObject = 3 };

// Called by the emergency switch-off on a port object before its first and after its last
// operation (the simulated programmer lets go of its window and flushes its trace).
using EmergencyPortHook = void (*)(PortIo& port);

struct EmergencyPortRecord {
  std::uint32_t magic = 0;
  EmergencyPortKind kind = EmergencyPortKind::kNone;
  std::int32_t descriptor = -1;  // kPpdev
  std::uint16_t base = 0;        // kDirectIo and kObject: data = base, status +1, control +2
  std::uint32_t wait_reads = 0;  // status reads per handshake wait
  PortIo* object = nullptr;      // kObject
  EmergencyPortHook before = nullptr;
  EmergencyPortHook after = nullptr;
  std::uint64_t check = 0;
};

// A port object of the process's own cannot be entered twice: a fault sent from outside while
// the window thread is inside one of its operations would have the switch-off meet the object
// half-way through. Such an object holds one of these for each operation; a fault sent
// meanwhile waits, and is taken again as the operation ends.
//
//   std::uint8_t SimulatedProgrammer::In(std::uint16_t port) {
//     const win::EmergencyPortOperation operation;
//     ...
namespace emergency_detail {
inline volatile std::sig_atomic_t object_operations = 0;
inline volatile std::sig_atomic_t deferred_fault = 0;
void TakeDeferredFault();
}  // namespace emergency_detail

class EmergencyPortOperation {
 public:
  EmergencyPortOperation() {
    emergency_detail::object_operations = emergency_detail::object_operations + 1;
  }
  ~EmergencyPortOperation() {
    emergency_detail::object_operations = emergency_detail::object_operations - 1;
    if (emergency_detail::deferred_fault != 0 && emergency_detail::object_operations == 0)
      emergency_detail::TakeDeferredFault();
  }
  EmergencyPortOperation(const EmergencyPortOperation&) = delete;
  EmergencyPortOperation& operator=(const EmergencyPortOperation&) = delete;
};

// True while a port object is inside an operation (for the fault's handler, which then lets
// the fault wait: DeferFault).
inline bool EmergencyPortObjectBusy() {
  return emergency_detail::object_operations > 0;
}
// Has `signal_number` raised again as the port object's operation ends. Safe in a signal
// handler.
inline void DeferFault(int signal_number) {
  emergency_detail::deferred_fault = signal_number;
}

// The port the emergency switch-off will use, from now on. Each replaces the one before.
void ArmEmergencyPpdev(int descriptor);
void ArmEmergencyDirectIo(std::uint16_t base);
void ArmEmergencyPortObject(PortIo& port, std::uint16_t base, EmergencyPortHook before = nullptr,
                            EmergencyPortHook after = nullptr);
// Forgets the port, if it is still the one armed (another may have been armed since).
void DisarmEmergencyPpdev(int descriptor);
void DisarmEmergencyDirectIo(std::uint16_t base);
void DisarmEmergencyPortObject(const PortIo& port);
// The number of status reads each handshake wait may take (the link's TimeOut; 1000000 until
// set).
void SetEmergencyWaitReads(std::uint32_t reads);

// The record as it stands (for tests and diagnostics). It sits at the start of its own page.
const EmergencyPortRecord& ArmedEmergencyPort();
// True when the record is intact: its check value matches its fields.
bool EmergencyPortIntact();

enum class EmergencyResult {
  kSwitchedOff,  // every step made
  kNoPort,       // nothing armed: nothing to switch off
  kCheckFailed,  // the record was not intact: nothing written
  kTimedOut,     // a wait ran out; the steps after it were not made
};

// The emergency switch-off through the armed port. Safe in a signal handler.
EmergencyResult EmergencySwitchOff();

// The register writes of the emergency switch-off, in order, after the release and the wait for
// the idle PIC.
struct EmergencyWrite {
  std::uint8_t reg = 0;
  std::uint8_t value = 0;
};
inline constexpr std::size_t kEmergencyWriteCount = 56;

namespace emergency_detail {
constexpr std::array<EmergencyWrite, kEmergencyWriteCount> MakeWrites() {
  std::array<EmergencyWrite, kEmergencyWriteCount> w{};
  std::size_t n = 0;
  // The lines first: D0-D7, A16-A19 (with the VCC relays of pins 20-30), A0-A7, A8-A15.
  w[n++] = {reg::kData, 0};
  w[n++] = {reg::kHighAddressVccRelays, 0};
  w[n++] = {reg::kLowAddress, 0};
  w[n++] = {reg::kMidAddress, 0};
  // Then both codes 0, shifted in as the DAC takes them (16 bits, each: data, clock up, clock
  // down) and latched. Register 4 carries nothing else, so its first write already puts CE, OE
  // and the timing line low.
  for (int bit = 0; bit < 16; ++bit) {
    w[n++] = {reg::kStrobeDac, 0};
    w[n++] = {reg::kStrobeDac, reg::kDacClock};
    w[n++] = {reg::kStrobeDac, 0};
  }
  w[n++] = {reg::kStrobeDac, reg::kDacLatch};
  w[n++] = {reg::kStrobeDac, 0};
  w[n++] = {reg::kStrobeDac, 0};
  // Last the VPP relays and VCC's pin 32, with both levels at 0.
  w[n++] = {reg::kVppRelays, 0};
  return w;
}
}  // namespace emergency_detail

inline constexpr std::array<EmergencyWrite, kEmergencyWriteCount> kEmergencyWrites =
    emergency_detail::MakeWrites();

}  // namespace win
