// The private-profile functions: INI files as the family's programs keep them.
//
// Sections in square brackets, one key=value line per key, names matched without regard to
// case, white space around names and values ignored on reading. A write replaces only the key it
// names and keeps every other line of the file as it was; the file is replaced atomically.
// The exact reading and editing rules are those of IniDocument (ini_document.h).
//
// Only what the program uses is offered: the enumerations that the original functions give for
// a null section or key, and the deletions for a null value, are not.
#pragma once

#include <cstdint>

namespace win {

// Copies the value of `key` in `section` (or `default_value` when the file, section or key is
// missing) into `buffer` of `size` bytes, always NUL-terminated and cut to fit. Returns the
// number of characters copied, without the terminating NUL. A null section or key gives the
// default; a zero size copies nothing.
std::uint32_t GetPrivateProfileStringA(const char* section, const char* key,
                                       const char* default_value, char* buffer, std::uint32_t size,
                                       const char* file_name);

// The value of `key` read as a signed decimal integer (see ProfileTextToInt), or
// `default_value` when the key is missing or its value is empty.
std::int32_t GetPrivateProfileIntA(const char* section, const char* key, std::int32_t default_value,
                                   const char* file_name);

// Sets `key` in `section` to `value`, creating the file and the section as needed. Returns false
// when the file could not be written (it could not be read, the directory refuses the new file,
// the disk is full) or the names or value could not be read back as given (IniDocument::Set);
// the old file is then untouched. The new file keeps the old one's permission bits (and, where
// the process may, its owner); a link is followed and the file it names is replaced.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* file_name);

}  // namespace win
