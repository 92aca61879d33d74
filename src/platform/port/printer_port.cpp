// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/port/printer_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>
#include <utility>

namespace win {
namespace {

constexpr char kParportDirectory[] = "/proc/sys/dev/parport";
constexpr char kIoPortsFile[] = "/proc/ioports";
// The data-direction argument of PPDATADIR: 0 is forward (the PC drives the data lines).
constexpr int kDataForward = 0;

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The number after "parport" in a directory or claim name ("parport0" -> 0), or -1.
int ParportNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "parport";
  if (!StartsWith(name, kPrefix) || name.size() == kPrefix.size()) return -1;
  int number = -1;
  const char* begin = name.data() + kPrefix.size();
  const char* end = name.data() + name.size();
  const auto [rest, error] = std::from_chars(begin, end, number);
  return error == std::errc() && rest == end ? number : -1;
}

bool IsStandardBase(std::uint16_t base) {
  return std::find(kStandardPrinterPortBases.begin(), kStandardPrinterPortBases.end(), base) !=
         kStandardPrinterPortBases.end();
}

// The device the kernel's parport is busy with right now ("none" when idle), from
// /proc/sys/dev/parport/parportN/devices/active. Empty when it cannot be read.
std::string ActiveDevice(LinuxSystem& system, int number) {
  std::string text;
  if (system.ReadFile(
          std::string(kParportDirectory) + "/parport" + std::to_string(number) + "/devices/active",
          text) != 0)
    return {};
  return std::string(Trim(text));
}

PortOpening Refused(PortRefusal refusal, bool ppdev) {
  return {nullptr, refusal, ppdev};
}

// The ppdev open of a parport. `absent` is set when there is no ppdev device for it (ppdev not
// loaded): then the caller may go on to direct I/O.
PortOpening OpenPpdev(LinuxSystem& system, const KernelParport& parport, PortClaim& claim,
                      bool& absent) {
  absent = false;
  // Without a lock directory the kernel's exclusive claim still keeps every other ppdev user
  // out.
  if (ClaimPort(system, parport.base, claim) == PortRefusal::kBusy)
    return Refused(PortRefusal::kBusy, true);
  const int fd = system.Open(PpdevPath(parport.number), O_RDWR);
  if (fd == -ENOENT || fd == -ENODEV || fd == -ENXIO) {
    absent = true;
    return Refused(PortRefusal::kNoPrinterPort, true);
  }
  if (fd < 0) {
    return Refused(
        fd == -EACCES || fd == -EPERM ? PortRefusal::kNoPermission : PortRefusal::kNoPrinterPort,
        true);
  }
  // Exclusive registration must come before the first claim. With it the claim fails at once
  // when anybody else is registered on the port, instead of waiting for them.
  if (system.Ioctl(fd, PPEXCL, nullptr) != 0) {
    system.Close(fd);
    return Refused(PortRefusal::kBusy, true);
  }
  const int claimed = system.Ioctl(fd, PPCLAIM, nullptr);
  if (claimed != 0) {
    system.Close(fd);
    return Refused(
        claimed == -ENXIO || claimed == -EBUSY ? PortRefusal::kBusy : PortRefusal::kNoPrinterPort,
        true);
  }
  auto port = std::make_unique<PpdevPort>(system, fd, std::move(claim));
  unsigned char idle = kIdleControl;
  int forward = kDataForward;
  if (system.Ioctl(fd, PPWCONTROL, &idle) != 0 || system.Ioctl(fd, PPDATADIR, &forward) != 0)
    return Refused(PortRefusal::kNoPrinterPort, true);  // the port is released with `port`
  return {std::move(port), PortRefusal::kNone, true};
}

PortOpening OpenDirectIo(LinuxSystem& system, std::uint16_t base,
                         const std::vector<KernelParport>& parports, PortClaim& claim) {
  const auto kernel_port = std::find_if(parports.begin(), parports.end(),
                                        [base](const KernelParport& p) { return p.base == base; });
  if (kernel_port != parports.end()) {
    // The kernel's parport driver owns the port; it is free for us while none of the kernel's
    // printer-port drivers is working on it.
    const std::string active = ActiveDevice(system, kernel_port->number);
    if (active != "none") return Refused(PortRefusal::kBusy, false);
  } else if (IsStandardBase(base)) {
    std::vector<IoPortClaim> claims;
    if (!ReadIoPortClaims(system, claims)) return Refused(PortRefusal::kNoPermission, false);
    for (const IoPortClaim& claim : claims) {
      if (ClaimsOtherDevice(claim, base, kPrinterPortRegisterCount))
        return Refused(PortRefusal::kOtherDevice, false);
    }
  } else {
    return Refused(PortRefusal::kNoPrinterPort, false);
  }
  // Nothing but the claim keeps a second process off a port driven by direct I/O.
  if (const PortRefusal refused = ClaimPort(system, base, claim); refused != PortRefusal::kNone)
    return Refused(refused, false);
  if (system.Ioperm(base, kPrinterPortRegisterCount, true) != 0)
    return Refused(PortRefusal::kNoPermission, false);
  return {std::make_unique<DirectIoPort>(system, base, std::move(claim)), PortRefusal::kNone,
          false};
}

}  // namespace

// ---- The claim ----

PortClaim::PortClaim(PortClaim&& other) noexcept
    : system_(other.system_), fd_(std::exchange(other.fd_, -1)) {}

PortClaim& PortClaim::operator=(PortClaim&& other) noexcept {
  if (this != &other) {
    Release();
    system_ = other.system_;
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void PortClaim::Release() {
  if (fd_ >= 0) system_->Close(fd_);
  fd_ = -1;
}

std::string PortClaimPath(const std::string& directory, std::uint16_t base) {
  char name[48];
  std::snprintf(name, sizeof name, "/quandelscope-port-%x.lock", static_cast<unsigned>(base));
  return directory + name;
}

PortRefusal ClaimPort(LinuxSystem& system, std::uint16_t base, PortClaim& claim) {
  if (claim.held()) return PortRefusal::kNone;
  for (const char* directory : kPortClaimDirectories) {
    const int fd = system.LockFile(PortClaimPath(directory, base));
    if (fd >= 0) {
      claim = PortClaim(system, fd);
      return PortRefusal::kNone;
    }
    if (fd == -EWOULDBLOCK) return PortRefusal::kBusy;
    if (fd != -ENOENT) break;  // the directory is there but will not take the claim
  }
  return PortRefusal::kNoPermission;
}

// ---- ppdev ----

PpdevPort::~PpdevPort() {
  system_.Ioctl(fd_, PPRELEASE, nullptr);
  system_.Close(fd_);
}

void PpdevPort::WriteData(std::uint8_t value) {
  unsigned char byte = value;
  system_.Ioctl(fd_, PPWDATA, &byte);
}

std::uint8_t PpdevPort::ReadStatus() {
  unsigned char byte = kIdleBus;
  if (system_.Ioctl(fd_, PPRSTATUS, &byte) != 0) return kIdleBus;
  return byte;
}

void PpdevPort::WriteControl(std::uint8_t value) {
  unsigned char byte = value & kControlLines;
  system_.Ioctl(fd_, PPWCONTROL, &byte);
}

// ---- Direct I/O ----

DirectIoPort::~DirectIoPort() {
  system_.Ioperm(base_, kPrinterPortRegisterCount, false);
}

void DirectIoPort::WriteData(std::uint8_t value) {
  system_.Outb(value, base_);
}

std::uint8_t DirectIoPort::ReadStatus() {
  return system_.Inb(static_cast<std::uint16_t>(base_ + 1));
}

void DirectIoPort::WriteControl(std::uint8_t value) {
  system_.Outb(value & kControlLines, static_cast<std::uint16_t>(base_ + 2));
}

// ---- The machine's ports ----

std::string PpdevPath(int number) {
  return "/dev/parport" + std::to_string(number);
}

std::vector<KernelParport> FindKernelParports(LinuxSystem& system) {
  std::vector<KernelParport> parports;
  for (const std::string& name : system.ListDirectory(kParportDirectory)) {
    const int number = ParportNumber(name);
    if (number < 0) continue;  // "default" and the like
    std::string text;
    if (system.ReadFile(std::string(kParportDirectory) + "/" + name + "/base-addr", text) != 0)
      continue;
    // "888\t1912": the base and the ECR base, in decimal.
    const std::string_view fields = Trim(text);
    unsigned long base = 0;
    const auto [rest, error] = std::from_chars(fields.data(), fields.data() + fields.size(), base);
    if (error != std::errc() || rest == fields.data() || base > 0xFFFF) continue;
    parports.push_back({number, static_cast<std::uint16_t>(base)});
  }
  return parports;
}

bool ReadIoPortClaims(LinuxSystem& system, std::vector<IoPortClaim>& claims) {
  std::string text;
  if (system.ReadFile(kIoPortsFile, text) != 0) return false;
  claims.clear();
  bool any_address = false;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = Trim(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    // "0378-037a : parport0"
    const auto dash = line.find('-');
    const auto colon = line.find(" : ");
    if (dash == std::string_view::npos || colon == std::string_view::npos || dash > colon) continue;
    IoPortClaim claim;
    const char* first_end = line.data() + dash;
    const char* last_end = line.data() + colon;
    if (std::from_chars(line.data(), first_end, claim.first, 16).ptr != first_end) continue;
    if (std::from_chars(first_end + 1, last_end, claim.last, 16).ptr != last_end) continue;
    claim.owner = std::string(Trim(line.substr(colon + 3)));
    any_address = any_address || claim.first != 0 || claim.last != 0;
    claims.push_back(std::move(claim));
  }
  return any_address;
}

bool ClaimsOtherDevice(const IoPortClaim& claim, std::uint16_t base, unsigned count) {
  const std::uint32_t first = base;
  const std::uint32_t last = first + count - 1;
  if (claim.last < first || claim.first > last) return false;
  if (StartsWith(claim.owner, "PCI Bus")) return false;
  if (ParportNumber(claim.owner) >= 0) return false;
  return true;
}

PortOpening OpenPrinterPort(LinuxSystem& system, std::uint16_t base) {
  const std::vector<KernelParport> parports = FindKernelParports(system);
  // Taken by whichever backend opens first, and handed on to direct I/O where ppdev is absent.
  PortClaim claim;
  for (const KernelParport& parport : parports) {
    if (parport.base != base) continue;
    bool absent = false;
    PortOpening opening = OpenPpdev(system, parport, claim, absent);
    if (!absent) return opening;
  }
  return OpenDirectIo(system, base, parports, claim);
}

}  // namespace win
