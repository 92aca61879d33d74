// SPDX-License-Identifier: GPL-3.0-or-later
// The private-profile functions: INI files as the family's programs keep them.
//
// Sections in square brackets, one key=value line per key, names matched without regard to
// case, white space around names and values ignored on reading. A write replaces only the key it
// names and keeps every other line of the file as it was; the file is replaced atomically.
// The exact reading and editing rules are those of IniDocument (ini_document.h).
//
// The file itself:
// - Only a regular file is read or written. A FIFO, a device, a directory or a socket under the
//   name reads as a file that cannot be read (every read gives its default at once, nothing
//   waits) and is never written. So is a file larger than kMaxProfileFileBytes, which no
//   settings file comes near: it is not read into memory, and a write, which would have to
//   drop the rest, fails.
// - A write needs the right to write the file in place, as the file's own permissions say: a
//   read-only file, or one of another owner that the user may not write, is left as it is
//   and the write fails, although the directory would allow a new file under its name. A file
//   without any write permission bit is read-only for everyone, root included, as the
//   platform's read-only attribute stops administrators too.
// - A symbolic link is followed, never replaced: the file it names is the one written, and a
//   link that names no file yet gets its file created where it points (or the write fails).
// - A write that fails leaves errno saying why: EINVAL for no regular file, EOVERFLOW for one too
//   large, EROFS for a file without any write permission bit, EWOULDBLOCK for one that another
//   writer keeps locked, and the system's own (EACCES, ENOSPC, ...) otherwise.
// - Each write reads, changes and replaces the file under an advisory lock (flock) on the
//   file, or on its directory while there is no file yet, so that two of our processes writing
//   at once never lose each other's keys. Programs that do not lock are no worse off.
// - The new bytes go into a temporary file beside the old one, which is renamed over it once
//   complete: a reader, or a kill at any point, sees the old file or the new one. Where the
//   file system allows, the temporary file has no name until it is complete. A temporary file
//   that a killed writer left behind is removed by the next write.
//
// Only what the program uses is offered: the enumerations that the original functions give for
// a null section or key, and the deletions for a null value, are not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/win/ini_document.h"

namespace win {

// Files beyond this size count as unreadable.
inline constexpr std::size_t kMaxProfileFileBytes = std::size_t{16} << 20;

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

// A profile file read once, for a caller that takes many keys at one moment (a program's own
// settings at its start): each lookup answers as GetPrivateProfileStringA would have answered
// for the file as it stood when it was read, without opening it again. A missing file, one that
// cannot be read and one beyond kMaxProfileFileBytes have no keys, as for the single reads.
class ProfileSnapshot {
 public:
  explicit ProfileSnapshot(const char* file_name);

  // The value GetPrivateProfileStringA copies for `key` in `section` into a buffer large
  // enough (cut at a NUL inside it), or nothing where it copies the default: no file, no
  // section, no key, a null name.
  std::optional<std::string_view> Find(const char* section, const char* key) const;

 private:
  std::optional<IniDocument> document_;
};

// Sets `key` in `section` to `value`, creating the file and the section as needed. Returns false
// when the file could not be written (it could not be read, it is no regular file, the user may
// not write it, the directory refuses the new file, the disk is full, another writer held it too
// long) or the names or value could not be read back as given (IniDocument::Set); the old file
// is then untouched. The new file keeps the old one's permission bits (and, where the process
// may, its owner, else its group); a link is followed and the file it names is replaced.
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* file_name);

// One key to set.
struct ProfileEntry {
  const char* section = nullptr;
  const char* key = nullptr;
  const char* value = nullptr;
};

// Sets every entry, in order, and replaces the file once, under one lock: the file gets the
// same bytes as one WritePrivateProfileStringA per entry would give it, but no reader and no
// kill ever sees some of the entries without the others. An entry that a single write would
// refuse is left out; the result is then false, as it is when the file could not be written.
bool WritePrivateProfileEntries(std::span<const ProfileEntry> entries, const char* file_name);

// Why `file_name` cannot be read as a profile file: 0 when it can, or when it does not exist
// (every key then has its default); otherwise an errno value as a failed write leaves it.
int ProfileReadProblem(const char* file_name);

// Whether a write may use an unnamed temporary file where the file system offers one (the
// default). Switched off, every write takes the named temporary file that other file systems
// need, so that tests see that way too.
void UseUnnamedTemporaryFiles(bool use);

}  // namespace win
