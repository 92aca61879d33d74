// SPDX-License-Identifier: GPL-3.0-or-later
// The file version functions: a file's version-information block and the values in it.
//
// The block has the layout Windows gives a version resource (VS_VERSIONINFO): nested nodes of
// a 16-bit length, a 16-bit value length, a 16-bit type (0 binary, 1 text) and a UTF-16 key,
// each part aligned to 32 bits, with a VS_FIXEDFILEINFO at the root, a "StringFileInfo" holding
// one string table per translation and a "VarFileInfo" holding the "Translation" list.
//
// Where a file carries its block: our programs are ELF files, which have no resource directory.
// A file carries its block as the 16 bytes of `kVersionBlockSignature` immediately followed by
// the block itself; the first such signature in the file that is followed by a well-formed
// block (root key "VS_VERSION_INFO", a fixed-info signature 0xFEEF04BD, every length inside the
// file) is the file's block. res/ builds the programs' block into their read-only data this way
// at build time; any other file (a test's, another tool's) can carry one the same way.
//
// Which file a name stands for: a name with a directory part is taken as that path; a bare name
// is looked for in the program's own directory, then the working directory, then each directory
// of PATH. In each directory the name is tried as given and, when it ends in ".exe", then also
// without that suffix, since Linux programs carry no suffix. The first file found is the one
// used, whether or not it carries a block.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace win {

// Size in bytes of the buffer that `GetFileVersionInfoA` needs for the file's version block:
// the block and the room the narrow copies of its texts take. 0 when the file is not found or
// carries no block. `handle` (may be null) is set to 0, as the functions need no handle.
std::uint32_t GetFileVersionInfoSizeA(const char* file_name, std::uint32_t* handle);

// Copies the file's version block into `data`, which holds `size` bytes. Fails when the file
// or its block is missing or when `size` is smaller than `GetFileVersionInfoSizeA` said.
bool GetFileVersionInfoA(const char* file_name, std::uint32_t handle, std::uint32_t size,
                         void* data);

// The two calls above in one: the buffer `GetFileVersionInfoA` fills, of the size
// `GetFileVersionInfoSizeA` gives, from a single reading of the file. Nothing when the file is
// not found or carries no block.
std::optional<std::vector<std::uint8_t>> ReadFileVersionInfo(const char* file_name);

// Looks up `sub_block` in a buffer filled by `GetFileVersionInfoA`: "\" is the fixed file
// information, "\VarFileInfo\Translation" the translation list (pairs of 16-bit words, language
// first), "\StringFileInfo\<language><code page>\<name>" a text. Keys are matched without regard
// to case. A text is returned as UTF-8 with a terminating NUL, written into the buffer's spare
// room; `value_len` is then its length in bytes including the NUL, for binary values their
// length in bytes. Fails when the path is not in the block or the node holds no value.
bool VerQueryValueA(void* block, const char* sub_block, void** value, std::uint32_t* value_len);

// ---- Building blocks (res/'s resource compiler and tests) ----

// What a file carries in front of its block. The bytes are no text a program would contain by
// chance, and a hit counts only when a well-formed block follows.
inline constexpr std::array<std::uint8_t, 16> kVersionBlockSignature{
    0x7F, 'Q', 'S', 'V', 'E', 'R', 'S', 'I', 'O', 'N', 'I', 'N', 'F', 'O', 0x00, 0x01};

struct VersionString {
  std::string key;    // e.g. "FileVersion"
  std::string value;  // UTF-8
};

struct VersionBlockContents {
  std::array<std::uint16_t, 4> file_version{};     // major, minor, third, fourth
  std::array<std::uint16_t, 4> product_version{};  // major, minor, third, fourth
  std::uint16_t language = 0;                      // e.g. 0x0407
  std::uint16_t code_page = 0;                     // e.g. 0x04B0
  std::vector<VersionString> strings;              // one string table, in this order
};

// The block for `contents`, in the layout above (little-endian).
std::vector<std::uint8_t> BuildVersionBlock(const VersionBlockContents& contents);

// `block` as a file carries it: the signature followed by the block.
std::vector<std::uint8_t> EmbeddableVersionBlock(const std::vector<std::uint8_t>& block);

// ---- Where bare names are looked for ----

// The program's directory, the working directory and PATH's directories, in that order; or the
// directories a test has installed.
std::vector<std::filesystem::path> VersionSearchDirectories();

// The file `file_name` stands for, or nothing when no such file exists.
std::optional<std::filesystem::path> FindVersionFile(const char* file_name);

// Replaces the search directories for the life of a scope (tests), then puts the previous
// ones back.
class ScopedVersionSearchDirectories {
 public:
  explicit ScopedVersionSearchDirectories(std::vector<std::filesystem::path> directories);
  ~ScopedVersionSearchDirectories();
  ScopedVersionSearchDirectories(const ScopedVersionSearchDirectories&) = delete;
  ScopedVersionSearchDirectories& operator=(const ScopedVersionSearchDirectories&) = delete;

 private:
  std::optional<std::vector<std::filesystem::path>> previous_;
};

}  // namespace win
