// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/port/port_io.h"

#include "platform/port/refused_port.h"

namespace win {
namespace {
RefusedPort refused_port;
}  // namespace

namespace detail {
// Set by constant initialisation, so it is never null, even during static construction.
PortIo* current_port = &refused_port;
}  // namespace detail

void InstallPort(PortIo* port) {
  detail::current_port = port ? port : &refused_port;
}

// Saves the old port before the body replaces it; nested scopes must end in reverse order.
ScopedPort::ScopedPort(PortIo& port) : previous_(&CurrentPort()) {
  InstallPort(&port);
}

ScopedPort::~ScopedPort() {
  InstallPort(previous_);
}

}  // namespace win
