// SPDX-License-Identifier: GPL-3.0-or-later
// Process and thread scheduling priority.
//
// `SetPriorityClass` and `SetThreadPriority` take the pseudo handles of the current process
// and thread and forward to the process's current `PriorityService`: on Linux the nearest
// scheduling settings (linux_host.h), in tests a recorder. Until one is installed every request
// is refused and nothing changes.
#pragma once

#include <cstdint>

#include "platform/win/handle.h"
#include "platform/win/service_slot.h"

namespace win {

inline constexpr std::uint32_t NORMAL_PRIORITY_CLASS = 0x00000020;
inline constexpr std::uint32_t HIGH_PRIORITY_CLASS = 0x00000080;
inline constexpr std::uint32_t REALTIME_PRIORITY_CLASS = 0x00000100;

inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;

class PriorityService {
 public:
  virtual ~PriorityService() = default;
  // Each returns false (with the last error set) when the request was refused; the priority
  // then stays what it was.
  virtual bool SetProcessClass(std::uint32_t priority_class) = 0;
  virtual bool SetThreadPriority(int priority) = 0;
};

void InstallPriorityService(PriorityService* service);
PriorityService& CurrentPriorityService();
using ScopedPriorityService =
    ScopedService<PriorityService, InstallPriorityService, CurrentPriorityService>;

// Pseudo handles that stand for the caller's own process and thread.
HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();

// Only the current process and thread can be changed; another handle fails with
// ERROR_INVALID_HANDLE.
bool SetPriorityClass(HANDLE process, std::uint32_t priority_class);
bool SetThreadPriority(HANDLE thread, int priority);

}  // namespace win
