// SPDX-License-Identifier: GPL-3.0-or-later
// The port-access driver of the NT family: the kernel driver "giveio.sys", which lies beside
// the program and grants port access to the process that opens its device "\\.\giveio". The
// access lasts after the handle is closed, for the rest of the process.
//
// The driver is installed as the kernel-driver service "giveio" and started through the
// service control manager where its device does not open yet. The service outlives the
// program and starts at every boot, so after one run with the right to install it the device
// simply opens. Every message here is a plain box: none of them beeps.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/service_control.h"

// The service control manager, opened by PreparePortDriver when the driver must be installed
// or started, and never closed: it lives until the process ends.
extern win::SC_HANDLE ServiceManager;

// Opens the driver's device; where that fails, installs and starts the driver service and
// tries once more. Returns kNoServiceManager (7, os_detect.h) when the service control
// manager could not be opened, otherwise 0 (a device that still does not open has been
// reported; start-up goes on). Called by DetectOs on the NT family, after OsClass is set.
int PreparePortDriver();

// `path`: the working directory, a separator, "giveio.sys". The separator is always appended,
// so in the root directory the path has two before the file name ("//giveio.sys"). `name`: the
// service name, the file name without its extension ("giveio").
void BuildDriverPath(std::string& path, std::string& name);

// Creates the kernel-driver service `name` for the driver file `path` (started at boot from
// Windows XP on, automatically before). Returns 0, or the last error code of the creation.
std::uint32_t InstallDriverService(const std::string& path, const std::string& name);

// Opens the service `name` and starts it. Returns 0, or the last error code of the call that
// failed (the open or the start).
std::uint32_t StartDriverService(const std::string& name);
