// SPDX-License-Identifier: GPL-3.0-or-later
// Kernel-object handles of the Win32-style stand-ins.
#pragma once

#include <cstdint>

namespace win {

using HANDLE = void*;

// What a failed CreateFileA returns; also the pseudo handle of the current process.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

}  // namespace win
