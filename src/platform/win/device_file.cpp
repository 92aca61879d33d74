// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/device_file.h"

#include "platform/win/last_error.h"

namespace win {
namespace {

// Routes opening and closing of devices to whichever service the slot holds, and starts the slot
// with a fallback that refuses both and sets the last error. Opening packs its arguments into one
// record, keeping only whether the two pointer-like ones were given.
class NoDevices final : public DeviceService {
 public:
  HANDLE OpenDevice(const DeviceOpening&) override {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  bool CloseDevice(HANDLE) override {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
};

// Stands before the slot because statics of one source file are initialised in order, and the slot
// is built from it.
NoDevices no_devices;
ServiceSlot<DeviceService> device_slot{no_devices};

}  // namespace

void InstallDeviceService(DeviceService* service) {
  device_slot.Install(service);
}

DeviceService& CurrentDeviceService() {
  return device_slot.Current();
}

HANDLE CreateFileA(const char* file_name, std::uint32_t desired_access, std::uint32_t share_mode,
                   const void* security_attributes, std::uint32_t creation_disposition,
                   std::uint32_t flags_and_attributes, HANDLE template_file) {
  // Refused here because assigning a null pointer to the record's string is undefined.
  if (file_name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  DeviceOpening opening;
  opening.name = file_name;
  opening.desired_access = desired_access;
  opening.share_mode = share_mode;
  opening.security_attributes = security_attributes != nullptr;
  opening.creation_disposition = creation_disposition;
  opening.flags_and_attributes = flags_and_attributes;
  opening.template_file = template_file != nullptr;
  return CurrentDeviceService().OpenDevice(opening);
}

bool CloseHandle(HANDLE handle) {
  return CurrentDeviceService().CloseDevice(handle);
}

}  // namespace win
