// SPDX-License-Identifier: GPL-3.0-or-later
// The operating-system version query.
//
// `GetVersionExA` fills an OSVERSIONINFOA record from the process's current `VersionService`:
// on Linux the NT family with version 10.0 and the kernel release as the service-pack text
// (linux_host.h), in tests whatever a test plays. Until one is installed the query fails.
#pragma once

#include <cstdint>

#include "platform/win/service_slot.h"

namespace win {

inline constexpr std::uint32_t VER_PLATFORM_WIN32s = 0;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;

// The version record with its size field first; callers set the size before the query.
struct OSVERSIONINFOA {
  std::uint32_t dwOSVersionInfoSize = 0;
  std::uint32_t dwMajorVersion = 0;
  std::uint32_t dwMinorVersion = 0;
  std::uint32_t dwBuildNumber = 0;
  std::uint32_t dwPlatformId = 0;
  char szCSDVersion[128] = {};  // service-pack text, NUL-terminated, at most 127 characters
};
static_assert(sizeof(OSVERSIONINFOA) == 148, "the record has the size callers put in it");

class VersionService {
 public:
  virtual ~VersionService() = default;
  // Fills every field but the size. False (with the last error set) when the version cannot
  // be told.
  virtual bool Query(OSVERSIONINFOA& info) = 0;
};

void InstallVersionService(VersionService* service);
VersionService& CurrentVersionService();
using ScopedVersionService =
    ScopedService<VersionService, InstallVersionService, CurrentVersionService>;

// Fails with ERROR_INSUFFICIENT_BUFFER unless the size field holds sizeof(OSVERSIONINFOA), and
// with ERROR_INVALID_PARAMETER for a null record. On failure the record is left untouched.
bool GetVersionExA(OSVERSIONINFOA* info);

}  // namespace win
