// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a device by its name, as the port-access driver's device is opened.
//
// `CreateFileA` and `CloseHandle` forward to the process's current `DeviceService`: on Linux
// the printer-port access that stands in for the driver's device (linux_host.h), in tests a
// fake. Until one is installed no device exists (ERROR_FILE_NOT_FOUND).
#pragma once

#include <cstdint>
#include <string>

#include "platform/win/handle.h"
#include "platform/win/service_slot.h"

namespace win {

inline constexpr std::uint32_t GENERIC_READ = 0x80000000;
inline constexpr std::uint32_t OPEN_EXISTING = 3;
inline constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL = 0x00000080;

// How CreateFileA was asked to open.
struct DeviceOpening {
  std::string name;
  std::uint32_t desired_access = 0;
  std::uint32_t share_mode = 0;
  bool security_attributes = false;  // a record was passed
  std::uint32_t creation_disposition = 0;
  std::uint32_t flags_and_attributes = 0;
  bool template_file = false;  // a template handle was passed
};

class DeviceService {
 public:
  virtual ~DeviceService() = default;
  // INVALID_HANDLE_VALUE (with the last error set) when the device cannot be opened.
  virtual HANDLE OpenDevice(const DeviceOpening& opening) = 0;
  virtual bool CloseDevice(HANDLE handle) = 0;
};

void InstallDeviceService(DeviceService* service);
DeviceService& CurrentDeviceService();
using ScopedDeviceService =
    ScopedService<DeviceService, InstallDeviceService, CurrentDeviceService>;

HANDLE CreateFileA(const char* file_name, std::uint32_t desired_access, std::uint32_t share_mode,
                   const void* security_attributes, std::uint32_t creation_disposition,
                   std::uint32_t flags_and_attributes, HANDLE template_file);
bool CloseHandle(HANDLE handle);

}  // namespace win
