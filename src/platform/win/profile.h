// The private-profile functions: INI files as the family's programs keep them.
//
// Sections in square brackets, one key=value line per key, names matched without regard to
// case, white space around names and values ignored on reading. A write replaces only the key it
// names and keeps every other line of the file as it was; the file is replaced atomically.
#pragma once

#include <cstdint>

namespace win {

// Copies the value of `key` in `section` (or `default_value` when the file, section or key is
// missing) into `buffer` of `size` bytes, always NUL-terminated and cut to fit. Returns the
// number of characters copied, without the terminating NUL.
std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* default_value, char* buffer,
                                       std::uint32_t size, const char* file_name);

// The value of `key` read as a signed decimal integer, or `default_value` when the key is
// missing.
std::int32_t GetPrivateProfileIntA(const char* section, const char* key,
                                   std::int32_t default_value, const char* file_name);

// Sets `key` in `section` to `value`, creating the file and the section as needed. Returns false
// when the file could not be written; the old file is then untouched.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* file_name);

}  // namespace win
