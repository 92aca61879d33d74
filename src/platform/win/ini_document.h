// SPDX-License-Identifier: GPL-3.0-or-later
// An INI file held in memory as its exact bytes, with the lookup and the single-key edit that
// the private-profile functions are made of. No file access here: profile.cpp reads and writes
// the files, this class decides what the bytes mean and how one key is changed.
//
// How the bytes are read:
// - A UTF-8 byte-order mark at the very start, as some editors save one, is passed over (and
//   kept where it is when the file is written).
// - A line ends at "\r\n", at '\n' or at a lone '\r'. Any other byte, NUL and the upper half
//   of Windows-1252 included, is text.
// - White space (space, tab, '\r', '\v', '\f') around names and values is ignored.
// - A line whose first non-blank byte is '[' and which holds a ']' opens a section; the name is
//   what stands between the two, text after the ']' is ignored. A '[' line without ']' opens
//   nothing: it is kept like any other line that is neither header nor key.
// - A line whose first non-blank byte is ';' is a comment.
// - Any other line with an '=' is a key: the name before the first '=', the value after it. A
//   value enclosed in a matching pair of single or double quotes is handed out without them.
// - Lines without '=' and keys above the first section belong to no key a lookup can find.
// - Names are compared without regard to ASCII case. When a section or a key occurs twice, the
//   first one counts; keys in a later section of the same name are not seen.
//
// How a key is set (everything else is kept byte for byte):
// - An existing key keeps its line: only the value between the white space is replaced, so
//   the key's spelling, the blanks around '=' and the line end stay as they were.
// - A new key goes right after the last key of the section (after its header when it has
//   none), so comments and blank lines that lead into the next section stay in front of it.
// - A new section goes at the end of the file, after one blank line unless the file is empty
//   or already ends in a blank line.
// - New lines take the file's line end: that of its first line ("\r\n", "\n" or "\r"), CRLF
//   when it has no line end yet. A last line without a line end gets one before anything is
//   added behind it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

class IniDocument {
 public:
  explicit IniDocument(std::string bytes = {});

  // The value of `key` in `section` (names trimmed, any case), or nothing when the section, the
  // key or its '=' is missing. The view lives until the next change of the document.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

  // Sets `key` in `section` to `value`, adding the key and the section as needed. Refuses
  // (returns false, document unchanged) what could not be read back as written: a line break in
  // any of the three, an empty name, a ']' in the section name, an '=' in the key, and a key
  // that would read as a section header or a comment.
  bool Set(std::string_view section, std::string_view key, std::string_view value);

  const std::string& bytes() const { return bytes_; }

 private:
  enum class LineKind { kBlank, kComment, kHeader, kKey, kOther };
  struct Line {
    std::size_t begin = 0;        // first byte of the line
    std::size_t content_end = 0;  // end of the text, before its line end
    std::size_t end = 0;          // after the line end (== content_end on an unended last line)
    LineKind kind = LineKind::kOther;
    std::size_t name_begin = 0;  // section name or key name, trimmed
    std::size_t name_end = 0;
    std::size_t value_begin = 0;  // key value, trimmed (quotes included)
    std::size_t value_end = 0;
  };

  void Index();
  Line ClassifyLine(std::size_t begin, std::size_t content_end, std::size_t end) const;
  std::string_view Name(const Line& line) const;
  // Index of the first header line of `section`, or lines_.size().
  std::size_t FindSection(std::string_view section) const;
  // Index of the first key line named `key` in the section opened at `header`, or lines_.size().
  std::size_t FindKey(std::size_t header, std::string_view key) const;
  std::string_view LineEnd() const;
  // Inserts `text` at byte `at`; when `at` is the end of an unended last line, ends it first.
  void InsertLines(std::size_t at, const std::string& text);

  std::string bytes_;
  std::vector<Line> lines_;
};

// The integer read of the profile functions: optional white space, an optional sign, decimal
// digits up to the first other byte. No digits read as 0; a number beyond the 32-bit range is
// held at its nearest limit.
std::int32_t ProfileTextToInt(std::string_view text);

}  // namespace win
