// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/port/hardware_port.h"

#include <utility>

#include "platform/port/emergency_port.h"

namespace win {

HardwarePort::HardwarePort(LinuxSystem& system, const std::int32_t& base_address)
    : system_(system), base_address_(base_address) {}

HardwarePort::~HardwarePort() {
  Release();
}

std::uint8_t HardwarePort::In(std::uint16_t port) {
  PrinterPortBackend* backend = Follow();
  if (backend != nullptr && port == static_cast<std::uint16_t>(base_ + 1))
    return backend->ReadStatus();
  return kIdleBus;
}

void HardwarePort::Out(std::uint16_t port, std::uint8_t value) {
  PrinterPortBackend* backend = Follow();
  if (backend == nullptr) return;
  if (port == base_) {
    backend->WriteData(value);
  } else if (port == static_cast<std::uint16_t>(base_ + 2)) {
    backend->WriteControl(value);
  }
}

PortRefusal HardwarePort::Acquire() {
  if (!tried_ || CurrentBase() != base_ || backend_ == nullptr) Open(CurrentBase());
  return refusal_;
}

void HardwarePort::Release() {
  // The emergency switch-off must never use a descriptor or a grant that is given back.
  if (auto* ppdev = dynamic_cast<PpdevPort*>(backend_.get()))
    DisarmEmergencyPpdev(ppdev->descriptor());
  else if (auto* direct = dynamic_cast<DirectIoPort*>(backend_.get()))
    DisarmEmergencyDirectIo(direct->base());
  backend_.reset();
  backend_kind_ = Backend::kNone;
  refusal_ = PortRefusal::kNone;
  tried_ = false;
}

void HardwarePort::Open(std::uint16_t base) {
  // The old port goes first: the new base may be the same port under another driver.
  Release();
  PortOpening opening = OpenPrinterPort(system_, base);
  base_ = base;
  tried_ = true;
  refusal_ = opening.refusal;
  backend_ = std::move(opening.backend);
  if (backend_ == nullptr) return;
  backend_kind_ = opening.ppdev ? Backend::kPpdev : Backend::kDirectIo;
  // A crash from now on still reaches the programmer, through this very port.
  if (auto* ppdev = dynamic_cast<PpdevPort*>(backend_.get()))
    ArmEmergencyPpdev(ppdev->descriptor());
  else if (auto* direct = dynamic_cast<DirectIoPort*>(backend_.get()))
    ArmEmergencyDirectIo(direct->base());
}

}  // namespace win
