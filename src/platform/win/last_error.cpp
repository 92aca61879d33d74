// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/last_error.h"

namespace win {
namespace {

// Keeps one error code per thread, so a failure on one thread never overwrites another's.
thread_local std::uint32_t last_error = ERROR_SUCCESS;

}  // namespace

std::uint32_t GetLastError() {
  return last_error;
}

void SetLastError(std::uint32_t code) {
  last_error = code;
}

}  // namespace win
