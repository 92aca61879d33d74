#include "platform/port/port_io.h"

namespace win {
namespace {

RefusedPort refused_port;
PortIo* current_port = &refused_port;

}  // namespace

void InstallPort(PortIo* port) {
  current_port = port ? port : &refused_port;
}

PortIo& CurrentPort() {
  return *current_port;
}

ScopedPort::ScopedPort(PortIo& port) : previous_(&CurrentPort()) {
  InstallPort(&port);
}

ScopedPort::~ScopedPort() {
  InstallPort(previous_);
}

}  // namespace win
