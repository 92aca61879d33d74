// SPDX-License-Identifier: GPL-3.0-or-later
// The real printer port behind the port seam, as the program installs it.
//
// The base address is the configured one (`Settings.PortAdress`, handed in by reference), taken
// as the 16-bit port number the link makes of it. It is looked at on every port operation, so
// a change in the preferences takes effect at the next transfer: the old port is given back
// and the new base opened, through ppdev where a ppdev device serves it, else by direct I/O
// (printer_port.h says where that is allowed).
//
// Only the three operations of the handshake reach the port: a write of the data register, a
// read of the status register, a write of the control register. Everything else, and
// everything while the port is refused or missing, does what an empty bus does: reads give
// 0xFF and writes are dropped, so the link times out and says so. The process never crashes
// over a missing port.
//
// A refused base is tried once; it is tried again when the base changes or when `Acquire` is
// called (the port-access driver's device open does that), never on every operation, so a
// time-out against a refused port costs no system calls.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/port/linux_system.h"
#include "platform/port/port_io.h"
#include "platform/port/printer_port.h"

namespace win {

class HardwarePort final : public PortIo {
 public:
  enum class Backend { kNone, kPpdev, kDirectIo };

  // `base_address` is read at every operation and must outlive the port.
  HardwarePort(LinuxSystem& system, const std::int32_t& base_address);
  ~HardwarePort() override;
  HardwarePort(const HardwarePort&) = delete;
  HardwarePort& operator=(const HardwarePort&) = delete;

  std::uint8_t In(std::uint16_t port) override;
  void Out(std::uint16_t port, std::uint8_t value) override;

  // Makes sure the port at the current base is open, trying again if it was refused. Returns
  // kNone when the port can be used now.
  PortRefusal Acquire();
  // Gives the port back (the next operation opens it again).
  void Release();

  Backend backend() const { return backend_kind_; }
  PortRefusal refusal() const { return refusal_; }
  // The base the port was last opened (or refused) for.
  std::uint16_t base() const { return base_; }

 private:
  std::uint16_t CurrentBase() const { return static_cast<std::uint16_t>(base_address_); }
  // The backend for the current base, opening it after a change of base; null when refused.
  PrinterPortBackend* Follow() {
    if (!tried_ || CurrentBase() != base_) Open(CurrentBase());
    return backend_.get();
  }
  void Open(std::uint16_t base);

  LinuxSystem& system_;
  const std::int32_t& base_address_;
  std::unique_ptr<PrinterPortBackend> backend_;
  Backend backend_kind_ = Backend::kNone;
  PortRefusal refusal_ = PortRefusal::kNone;
  std::uint16_t base_ = 0;
  bool tried_ = false;
};

}  // namespace win
