// SPDX-License-Identifier: GPL-3.0-or-later
// The port seam: the only way program code reaches printer-port registers.
//
// `_inp` and `_outp` are the two operations the link is written against. They forward to the
// process's current `PortIo`, which is one of the backends: ppdev, direct I/O, the simulated
// programmer, or a test port. A process with no port installed gets the refused port
// (refused_port.h), which reads the idle bus value 0xFF and drops writes, so the link simply
// times out.
#pragma once

#include <cstdint>

namespace win {

class PortIo {
 public:
  virtual ~PortIo() = default;
  // One byte from the 16-bit I/O port address `port`.
  virtual std::uint8_t In(std::uint16_t port) = 0;
  // One byte to the 16-bit I/O port address `port`.
  virtual void Out(std::uint16_t port, std::uint8_t value) = 0;
};

// Installs `port` as the process's current port; nullptr puts the refused port back.
// The caller keeps ownership and must keep the object alive while it is installed.
void InstallPort(PortIo* port);

namespace detail {
// Never null: the refused port stands in while nothing is installed. Read inline, since every
// port operation of every transfer goes through it.
extern PortIo* current_port;
}  // namespace detail

inline PortIo& CurrentPort() {
  return *detail::current_port;
}

// Installs a port for the life of a scope and puts the previous one back afterwards.
class ScopedPort {
 public:
  explicit ScopedPort(PortIo& port);
  ~ScopedPort();
  ScopedPort(const ScopedPort&) = delete;
  ScopedPort& operator=(const ScopedPort&) = delete;

 private:
  PortIo* previous_;
};

// The run-time library's port operations, as the link calls them.
inline int _inp(unsigned short port) {
  return CurrentPort().In(port);
}
inline int _outp(unsigned short port, int value) {
  CurrentPort().Out(port, static_cast<std::uint8_t>(value));
  return value;
}

}  // namespace win
