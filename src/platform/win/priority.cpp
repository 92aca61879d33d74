// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/priority.h"

#include "platform/win/last_error.h"

namespace win {
namespace {

// Checks the pseudo handle and passes the priority request to the installed service, or to a
// fallback that refuses it. The handles are fixed bit patterns that own nothing and need no
// closing; this one has all bits set, -1 when read as signed.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(~std::uintptr_t{0});
// Reads as -2 when signed. Being different from the process handle, it is rejected by
// SetPriorityClass, as the process handle is by SetThreadPriority.
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(~std::uintptr_t{1});

class NoPriority final : public PriorityService {
 public:
  bool SetProcessClass(std::uint32_t) override { return Refuse(); }
  bool SetThreadPriority(int) override { return Refuse(); }

 private:
  static bool Refuse() {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
};

NoPriority no_priority;
ServiceSlot<PriorityService> priority_slot{no_priority};

}  // namespace

void InstallPriorityService(PriorityService* service) {
  priority_slot.Install(service);
}

PriorityService& CurrentPriorityService() {
  return priority_slot.Current();
}

HANDLE GetCurrentProcess() {
  return kCurrentProcess;
}

HANDLE GetCurrentThread() {
  return kCurrentThread;
}

bool SetPriorityClass(HANDLE process, std::uint32_t priority_class) {
  if (process != kCurrentProcess) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return CurrentPriorityService().SetProcessClass(priority_class);
}

bool SetThreadPriority(HANDLE thread, int priority) {
  if (thread != kCurrentThread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return CurrentPriorityService().SetThreadPriority(priority);
}

}  // namespace win
