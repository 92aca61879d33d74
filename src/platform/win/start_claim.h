// SPDX-License-Identifier: GPL-3.0-or-later
// One start at a time on a desktop.
//
// Two copies of the program started at the same moment would both find no window of the other
// yet, and both come up. So a start claims the desktop first: an exclusive advisory lock
// (flock) on a file beside the window registry's directory, named for the desktop
// ("<registry directory>.start-x11_:0"), taken without waiting and held for as long as the
// program is starting up. The kernel drops it when the process ends, however it ends. The
// holder writes its process id into the file, so that a copy refused can name it.
//
// Where no claim can be made (no registry directory, as in the tests that keep every window in
// the process, or a file that is not this user's own), the start goes ahead unclaimed, as it
// did before there was a claim.
#pragma once

#include <sys/types.h>

#include <string>

namespace win {

// The claim file for `desktop` (WindowRegistryDesktop) beside `registry_directory`: the
// desktop's characters other than letters, digits, '.', ':' and '-' become '_'.
std::string StartClaimPath(const std::string& registry_directory, const std::string& desktop);

class StartClaim {
 public:
  StartClaim() = default;
  ~StartClaim() { Release(); }
  StartClaim(const StartClaim&) = delete;
  StartClaim& operator=(const StartClaim&) = delete;

  // Claims the start on this process's desktop, in the window registry's current places. False
  // when another process holds the claim; true when it is this one's now, or when no claim can
  // be made here.
  bool Take();
  // Gives the claim back (the start is over). Nothing when none is held.
  void Release();
  bool held() const { return fd_ >= 0; }

  // The process that holds the claim on this desktop now, 0 when none does (or it cannot be
  // told).
  static pid_t Holder();

 private:
  int fd_ = -1;
};

}  // namespace win
