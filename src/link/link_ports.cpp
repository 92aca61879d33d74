// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/link.h"
#include "platform/port/emergency_port.h"

LinkPortSet LinkPorts{};

void SetLinkPorts(std::int32_t base) {
  // Port numbers are 16 bits wide; a base from the preferences is taken without a range check,
  // so the three addresses wrap as the port instructions would.
  const auto b = static_cast<std::uint16_t>(base);
  LinkPorts.data = b;
  LinkPorts.status = static_cast<std::uint16_t>(b + 1);
  LinkPorts.control = static_cast<std::uint16_t>(b + 2);
  // The ports are set whenever the settings have just been taken (loaded, or changed in the
  // preferences): the emergency switch-off waits as long as the link does.
  win::SetEmergencyWaitReads(Settings.TimeOut);
}
