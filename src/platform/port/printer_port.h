// SPDX-License-Identifier: GPL-3.0-or-later
// The real printer-port backends: ppdev and direct I/O.
//
// Both give the three register operations the programmer link uses, with the raw register bits
// the port instructions see. ppdev passes the bits as they are (the PC-style port driver
// writes and reads the registers with outb and inb unchanged; the hardware-inverted lines are
// left to its users), so nothing is converted on either backend:
//
//   data    (base + 0)  written
//   status  (base + 1)  read
//   control (base + 2)  written, bits 0-3 only: bit 4 would enable the port's interrupt and
//                       bit 5 would turn the data lines round, so both stay 0.
//
// ppdev (/dev/parportN) is the kernel's own arbitration: the device whose parport sits at the
// base is opened, registered exclusively (PPEXCL) and claimed (PPCLAIM), so a second program
// or a kernel driver such as lp on the same port is refused, never shared. The claim makes the
// kernel write its own control value (0x0C: a request to register 6 as the programmer reads
// it), so the control lines go to the idle state at once, request released, and the data lines
// are set to forward. The device opens in IEEE 1284 compatibility mode and stays there: the
// register ioctls do not depend on the mode, and PPSETMODE or PPNEGOT would only start a
// negotiation that toggles the very lines the programmer listens to.
//
// Direct I/O is the fallback where no ppdev device serves the base: the process grants itself
// exactly the three registers (ioperm, which needs CAP_SYS_RAWIO) and uses the port
// instructions. Only at a base that is a printer port: a parport the kernel lists (and that no
// kernel driver is using at the moment), or one of the PC's standard printer-port bases that no
// driver claims in /proc/ioports. Any other base is refused, so a mistyped address can never
// write to a disk, keyboard or interrupt controller. The port is left as it is when opened.
//
// Where a ppdev device exists for the base, its answer is final: direct I/O past a refused
// claim would share the port behind the kernel's back.
//
// One process per base, on either backend. Direct I/O has no arbitration of its own, and ppdev
// knows nothing of a process that drives the port by direct I/O, so before either backend
// touches the port the process claims the base: an exclusive advisory lock on a file of the
// system's lock directory named for the base (/run/lock/quandelscope-port-378.lock). The
// kernel drops the lock when the process ends, however it ends, so a crash leaves no stale
// claim behind. A base claimed by another process is busy, as a second ppdev open is; the
// claim comes first, so the second process never touches the port, not even with the control
// value a ppdev claim writes. Where no claim can be made at all (no lock directory), ppdev goes
// on under the kernel's own exclusive claim, and direct I/O is refused.
//
// The permission that ioperm grants belongs to the calling thread: a direct-I/O port is used
// from the thread that opened it (the window thread).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/port/linux_system.h"

namespace win {

// What a read gives where no port answers: the bus floats high.
inline constexpr std::uint8_t kIdleBus = 0xFF;
// The registers of one printer port, from its base.
inline constexpr unsigned kPrinterPortRegisterCount = 3;
// The PC's standard printer-port bases.
inline constexpr std::array<std::uint16_t, 3> kStandardPrinterPortBases = {0x3BC, 0x378, 0x278};
// The control bits a backend passes on: the port's four control lines.
inline constexpr std::uint8_t kControlLines = 0x0F;
// The control register right after opening a ppdev port: register 0, request released.
inline constexpr std::uint8_t kIdleControl = 0x01;

// Why a base could not be opened.
enum class PortRefusal {
  kNone,           // opened
  kNoPrinterPort,  // nothing at this base is a printer port
  kOtherDevice,    // the registers belong to another driver's device
  kNoPermission,   // the device file or the port instructions are not ours to use
  kBusy,           // another program or a kernel driver holds the port
};

// The claim of one base for this process. Released on destruction.
class PortClaim {
 public:
  PortClaim() = default;
  PortClaim(LinuxSystem& system, int fd) : system_(&system), fd_(fd) {}
  ~PortClaim() { Release(); }
  PortClaim(PortClaim&& other) noexcept;
  PortClaim& operator=(PortClaim&& other) noexcept;

  bool held() const { return fd_ >= 0; }
  void Release();

 private:
  LinuxSystem* system_ = nullptr;
  int fd_ = -1;
};

// Where claims are made, and the file that claims `base` there.
inline constexpr const char* kPortClaimDirectories[] = {"/run/lock", "/var/lock"};
std::string PortClaimPath(const std::string& directory, std::uint16_t base);
// Claims `base` into `claim`: kNone when it is ours now, kBusy when another process holds it,
// kNoPermission when no claim can be made here.
PortRefusal ClaimPort(LinuxSystem& system, std::uint16_t base, PortClaim& claim);

class PrinterPortBackend {
 public:
  virtual ~PrinterPortBackend() = default;
  virtual void WriteData(std::uint8_t value) = 0;
  virtual std::uint8_t ReadStatus() = 0;
  // Passes bits 0-3 only (kControlLines).
  virtual void WriteControl(std::uint8_t value) = 0;
};

// A claimed /dev/parportN. Released and closed on destruction, and the base's claim with it.
class PpdevPort final : public PrinterPortBackend {
 public:
  PpdevPort(LinuxSystem& system, int fd, PortClaim claim)
      : system_(system), fd_(fd), claim_(std::move(claim)) {}
  ~PpdevPort() override;
  PpdevPort(const PpdevPort&) = delete;
  PpdevPort& operator=(const PpdevPort&) = delete;

  void WriteData(std::uint8_t value) override;
  std::uint8_t ReadStatus() override;
  void WriteControl(std::uint8_t value) override;

  // The claimed device's descriptor, for the emergency switch-off.
  int descriptor() const { return fd_; }

 private:
  LinuxSystem& system_;
  int fd_ = -1;
  PortClaim claim_;
};

// Port instructions on the three registers at `base`, granted by ioperm. The grant is given
// back on destruction, and the base's claim with it.
class DirectIoPort final : public PrinterPortBackend {
 public:
  DirectIoPort(LinuxSystem& system, std::uint16_t base, PortClaim claim)
      : system_(system), base_(base), claim_(std::move(claim)) {}
  ~DirectIoPort() override;
  DirectIoPort(const DirectIoPort&) = delete;
  DirectIoPort& operator=(const DirectIoPort&) = delete;

  void WriteData(std::uint8_t value) override;
  std::uint8_t ReadStatus() override;
  void WriteControl(std::uint8_t value) override;

  // The granted base, for the emergency switch-off.
  std::uint16_t base() const { return base_; }

 private:
  LinuxSystem& system_;
  std::uint16_t base_ = 0;
  PortClaim claim_;
};

// ---- What the kernel knows about the machine's ports ----

// A parport registered with the kernel: /proc/sys/dev/parport/parportN/base-addr.
struct KernelParport {
  int number = 0;
  std::uint16_t base = 0;
};
std::vector<KernelParport> FindKernelParports(LinuxSystem& system);
// The ppdev device of parport `number`.
std::string PpdevPath(int number);

// One line of /proc/ioports: a range of I/O ports and who claims it.
struct IoPortClaim {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::string owner;
};
// The claims of /proc/ioports. False when the list cannot be read or its addresses are hidden
// (the kernel shows zeros to a process without CAP_SYS_ADMIN): then nothing can be told.
bool ReadIoPortClaims(LinuxSystem& system, std::vector<IoPortClaim>& claims);
// True when `claim` names another device's registers among `count` ports from `base`. Bus
// windows ("PCI Bus ...") hold everything and claim nothing themselves; a "parportN" entry is
// the kernel's printer-port driver.
bool ClaimsOtherDevice(const IoPortClaim& claim, std::uint16_t base, unsigned count);

// ---- Opening ----

struct PortOpening {
  std::unique_ptr<PrinterPortBackend> backend;  // null when refused
  PortRefusal refusal = PortRefusal::kNone;
  bool ppdev = false;  // which backend: ppdev, else direct I/O
};

// Opens the printer port at `base`: through ppdev where a ppdev device serves the base, else
// by direct I/O where the base is a printer port and the process may.
PortOpening OpenPrinterPort(LinuxSystem& system, std::uint16_t base);

}  // namespace win
