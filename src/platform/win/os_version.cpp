// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/os_version.h"

#include "platform/win/last_error.h"

namespace win {
namespace {

// Routes the version query to the installed service, or to a fallback that refuses it.
// GetVersionExA checks the caller's record, lets the service fill a local one and copies that out
// on success.
class NoVersion final : public VersionService {
 public:
  bool Query(OSVERSIONINFOA&) override {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return false;
  }
};

NoVersion no_version;
ServiceSlot<VersionService> version_slot{no_version};

}  // namespace

void InstallVersionService(VersionService* service) {
  version_slot.Install(service);
}

VersionService& CurrentVersionService() {
  return version_slot.Current();
}

bool GetVersionExA(OSVERSIONINFOA* info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  OSVERSIONINFOA answer{};
  if (!CurrentVersionService().Query(answer)) return false;
  // The service does not fill the size, and the copy below would otherwise reset it to 0.
  answer.dwOSVersionInfoSize = info->dwOSVersionInfoSize;
  answer.szCSDVersion[sizeof answer.szCSDVersion - 1] = '\0';
  *info = answer;
  return true;
}

}  // namespace win
