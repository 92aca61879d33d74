// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/port/emergency_port.h"

#include <linux/ppdev.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <new>

#include "box/register_map.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define QS_HAVE_PORT_INSTRUCTIONS 1
#endif

namespace win {
namespace {

// Keeps a record of one armed parallel port in a page of static storage, and switches off through
// that port when `EmergencySwitchOff` is called. The arming and disarming functions all change the
// record through `Update`, which unlocks the page, applies the change, renews the checksum and
// makes the page read-only again. `EmergencySwitchOff` only reads the record: it verifies the
// checksum and what the port kind needs, then sends `kEmergencyWrites` through a `FixedPort`. Each
// of those transfers is a request and answer handshake with a bounded number of status reads, so a
// silent port ends in a timeout instead of a hang.
constexpr std::uint32_t kMagic = 0x51534F46;  // "QSOF"
constexpr std::uint32_t kDefaultWaitReads = 1000000;
constexpr std::size_t kPageBytes = 4096;

// The record's page. Static storage: there from the start, never allocated, never freed.
alignas(kPageBytes) unsigned char record_page[kPageBytes];
// Stays false when `mprotect` could not make the page read-only; the page is then still writable
// and `Update` need not unlock it.
bool page_protected = false;

EmergencyPortRecord& Record() {
  return *std::launder(reinterpret_cast<EmergencyPortRecord*>(record_page));
}

// FNV-1a over the fields, seeded so that an all-zero page does not pass.
std::uint64_t CheckOf(const EmergencyPortRecord& r) {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  const auto mix = [&h](std::uint64_t v) {
    // Every field is fed in as eight bytes, lowest first, whatever its own width; a descriptor of
    // -1 goes in as 0xFFFFFFFF followed by four zero bytes. A field left out of the calls below
    // would not be covered by the check.
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 0x100000001B3ULL;
    }
  };
  mix(r.magic);
  mix(static_cast<std::uint32_t>(r.kind));
  mix(static_cast<std::uint32_t>(r.descriptor));
  mix(r.base);
  mix(r.wait_reads);
  mix(reinterpret_cast<std::uintptr_t>(r.object));
  mix(reinterpret_cast<std::uintptr_t>(r.before));
  mix(reinterpret_cast<std::uintptr_t>(r.after));
  return h;
}

// Changes the record: the page is writable only inside `change`.
template <typename Change>
void Update(Change&& change) {
  if (page_protected) ::mprotect(record_page, kPageBytes, PROT_READ | PROT_WRITE);
  EmergencyPortRecord& r = Record();
  // The first change finds a zero page and builds the record with its defaults. Later changes keep
  // what they do not set, so the read limit survives arming and disarming.
  if (r.magic != kMagic) {
    new (record_page) EmergencyPortRecord{};
    Record().magic = kMagic;
    Record().wait_reads = kDefaultWaitReads;
  }
  change(Record());
  // The checksum must follow the change and precede the protection, since it is stored in the same
  // page.
  Record().check = CheckOf(Record());
  page_protected = ::mprotect(record_page, kPageBytes, PROT_READ) == 0;
}

void Arm(EmergencyPortKind kind, int descriptor, std::uint16_t base, PortIo* object,
         EmergencyPortHook before, EmergencyPortHook after) {
  // Every field that describes a port is set, so nothing of an earlier port of another kind is
  // left behind.
  Update([&](EmergencyPortRecord& r) {
    r.kind = kind;
    r.descriptor = descriptor;
    r.base = base;
    r.object = object;
    r.before = before;
    r.after = after;
  });
}

void Disarm() {
  // The record stays valid with kind `kNone`, which `EmergencySwitchOff` reports as no port rather
  // than as a failed check.
  Arm(EmergencyPortKind::kNone, -1, 0, nullptr, nullptr, nullptr);
}

// The three operations of a transfer on the recorded port, with nothing but the record.
class FixedPort {
 public:
  explicit FixedPort(const EmergencyPortRecord& r) : r_(r) {}

  void WriteData(std::uint8_t value) { Write(PPWDATA, lpt::kDataOffset, value); }
  void WriteControl(std::uint8_t value) { Write(PPWCONTROL, lpt::kControlOffset, value); }
  std::uint8_t ReadStatus() {
    const auto port = static_cast<std::uint16_t>(r_.base + lpt::kStatusOffset);
    switch (r_.kind) {
      case EmergencyPortKind::kPpdev: {
        unsigned char byte = 0xFF;
        // A failed read returns all ones, so the answer bit looks set. A wait for the answer would
        // accept that, but a wait for the bit to clear runs out, and that is how a dead port ends
        // in a timeout.
        if (::ioctl(r_.descriptor, PPRSTATUS, &byte) != 0) return 0xFF;
        return byte;
      }
      case EmergencyPortKind::kDirectIo:
#ifdef QS_HAVE_PORT_INSTRUCTIONS
        return ::inb(port);
#else
        return 0xFF;
#endif
      case EmergencyPortKind::kObject:
        return r_.object->In(port);
      case EmergencyPortKind::kNone:
        break;
    }
    return 0xFF;
  }

  // Waits for status bit 7 to show `answer`, at most the recorded number of reads.
  bool Await(std::uint8_t answer) {
    // The limit counts reads, not time. With a limit of 0 the port is not read at all and the wait
    // fails.
    for (std::uint32_t reads = r_.wait_reads; reads != 0; --reads)
      if ((ReadStatus() & lpt::kPicAnswer) == answer) return true;
    return false;
  }

  bool Transfer(std::uint8_t reg, std::uint8_t value) {
    // The data must be on the port before the request goes out, because the request is what tells
    // the PIC to take it.
    WriteData(value);
    const auto request = static_cast<std::uint8_t>(reg & lpt::kRegisterField);
    WriteControl(request);
    if (!Await(lpt::kPicAnswer)) return false;
    // The register bits are repeated while the request is released. The answer then has to clear,
    // or the next transfer could take this one's answer for its own.
    WriteControl(request | lpt::kRequestReleased);
    return Await(0);
  }

 private:
  void Write(unsigned long ppdev_request, std::uint16_t offset, std::uint8_t value) {
    const auto port = static_cast<std::uint16_t>(r_.base + offset);
    // Bits 4-7 of the control port stay 0, as on every other write.
    if (offset == lpt::kControlOffset) value &= 0x0F;
    // No failure is reported from here; a write that did not get through shows up only in the wait
    // that follows it.
    switch (r_.kind) {
      case EmergencyPortKind::kPpdev: {
        unsigned char byte = value;
        ::ioctl(r_.descriptor, ppdev_request, &byte);
        break;
      }
      case EmergencyPortKind::kDirectIo:
#ifdef QS_HAVE_PORT_INSTRUCTIONS
        ::outb(value, port);
#endif
        break;
      case EmergencyPortKind::kObject:
        r_.object->Out(port, value);
        break;
      case EmergencyPortKind::kNone:
        break;
    }
  }

  const EmergencyPortRecord& r_;
};

}  // namespace

void emergency_detail::TakeDeferredFault() {
  const int signal_number = deferred_fault;
  // Cleared before raising, so that a handler run by `raise` finds no fault still pending.
  deferred_fault = 0;
  ::raise(signal_number);
}

void ArmEmergencyPpdev(int descriptor) {
  Arm(EmergencyPortKind::kPpdev, descriptor, 0, nullptr, nullptr, nullptr);
}

void ArmEmergencyDirectIo(std::uint16_t base) {
  Arm(EmergencyPortKind::kDirectIo, -1, base, nullptr, nullptr, nullptr);
}

void ArmEmergencyPortObject(PortIo& port, std::uint16_t base, EmergencyPortHook before,
                            EmergencyPortHook after) {
  Arm(EmergencyPortKind::kObject, -1, base, &port, before, after);
}

void DisarmEmergencyPpdev(int descriptor) {
  const EmergencyPortRecord& r = ArmedEmergencyPort();
  // The record is cleared only if it still names this descriptor, so closing an old port does not
  // disarm one armed since. The other two disarm functions follow the same rule.
  if (r.kind == EmergencyPortKind::kPpdev && r.descriptor == descriptor) Disarm();
}

void DisarmEmergencyDirectIo(std::uint16_t base) {
  const EmergencyPortRecord& r = ArmedEmergencyPort();
  if (r.kind == EmergencyPortKind::kDirectIo && r.base == base) Disarm();
}

void DisarmEmergencyPortObject(const PortIo& port) {
  const EmergencyPortRecord& r = ArmedEmergencyPort();
  if (r.kind == EmergencyPortKind::kObject && r.object == &port) Disarm();
}

void SetEmergencyWaitReads(std::uint32_t reads) {
  // An intact record that already has this limit is left alone, which spares unlocking the page.
  if (ArmedEmergencyPort().wait_reads == reads && EmergencyPortIntact()) return;
  Update([reads](EmergencyPortRecord& r) { r.wait_reads = reads; });
}

const EmergencyPortRecord& ArmedEmergencyPort() {
  return *std::launder(reinterpret_cast<const EmergencyPortRecord*>(record_page));
}

bool EmergencyPortIntact() {
  const EmergencyPortRecord& r = ArmedEmergencyPort();
  return r.magic == kMagic && r.check == CheckOf(r);
}

EmergencyResult EmergencySwitchOff() {
  const EmergencyPortRecord& r = ArmedEmergencyPort();
  // Never armed: a page of zeros, nothing to switch off.
  if (r.magic == 0 && r.check == 0 && r.kind == EmergencyPortKind::kNone)
    return EmergencyResult::kNoPort;
  if (!EmergencyPortIntact()) return EmergencyResult::kCheckFailed;
  switch (r.kind) {
    case EmergencyPortKind::kNone:
      return EmergencyResult::kNoPort;
    case EmergencyPortKind::kPpdev:
      if (r.descriptor < 0) return EmergencyResult::kCheckFailed;
      break;
    case EmergencyPortKind::kDirectIo:
#ifdef QS_HAVE_PORT_INSTRUCTIONS
      // The permission belongs to the thread that asked for it; this may be another one.
      if (::ioperm(r.base, 3, 1) != 0) return EmergencyResult::kCheckFailed;
      break;
#else
      return EmergencyResult::kCheckFailed;
#endif
    case EmergencyPortKind::kObject:
      if (r.object == nullptr) return EmergencyResult::kCheckFailed;
      break;
    default:
      return EmergencyResult::kCheckFailed;
  }

  // All checks that can return early come before this hook, so once `before` has run, `after` runs
  // too, even when a transfer times out.
  if (r.kind == EmergencyPortKind::kObject && r.before != nullptr) r.before(*r.object);
  FixedPort port(r);
  EmergencyResult result = EmergencyResult::kSwitchedOff;
  // A transfer the crash cut short is let go: with the request released the PIC finishes it,
  // or, idle, takes the release for nothing.
  port.WriteControl(lpt::kRequestReleased);
  // The answer bit must be clear before the first transfer, or a leftover answer would pass for
  // the reply to its request.
  if (!port.Await(0)) {
    result = EmergencyResult::kTimedOut;
  } else {
    for (const EmergencyWrite& w : kEmergencyWrites) {
      // The writes go out in table order, and the first one to time out abandons the rest.
      if (!port.Transfer(w.reg, w.value)) {
        result = EmergencyResult::kTimedOut;
        break;
      }
    }
  }
  if (r.kind == EmergencyPortKind::kObject && r.after != nullptr) r.after(*r.object);
  return result;
}

}  // namespace win
