// SPDX-License-Identifier: GPL-3.0-or-later
// The version shown in the panel's caption: a holder of a file's version block and the rule
// that shortens its "FileVersion" to "V2.34".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// A file's version-information block and the first entry of its translation list.
class VersionInfo {
 public:
  VersionInfo() = default;
  ~VersionInfo() { Release(); }
  VersionInfo(const VersionInfo&) = delete;
  VersionInfo& operator=(const VersionInfo&) = delete;

  // Reads the version block of `file_name` and its first translation. False when the file has
  // no block or no translation list; the holder then holds no block.
  bool Open(const char* file_name);
  // The text stored under `name` in the string table of `Translation`, or "" when there is no
  // block or no such value.
  std::string QueryString(const char* name) const;
  // Frees the block; `Translation` goes back to 0.
  void Release();

  std::unique_ptr<std::uint8_t[]> Block;  // the whole block as the file version functions give it
  std::uint32_t Translation = 0;          // language in the high half, code page in the low half
};

// "V", the major number, ".", the first digits of the minor and the third number, read at the
// places they take in a value written like "2, 3, 4, 0". Never shorter than "V.".
std::string ShortVersionText(std::string_view file_version);

// ShortVersionText of the holder's "FileVersion".
std::string VersionCaption(const VersionInfo& info);

// VersionCaption of the program file that `file_name` stands for, its block read once for the
// process: the start asks for it twice (the journal's identity, the panel's caption), and the
// program file does not change under the running program. When the name stands for another
// file than before (a test that points the search elsewhere), that file is read.
std::string ProgramVersionCaption(const char* file_name);
