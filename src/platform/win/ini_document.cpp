// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/ini_document.h"

#include <limits>

namespace win {
namespace {

// Turns INI text into a table of line records, answers lookups from that table, and edits by
// splicing the byte string and rebuilding the table. The records hold offsets into the bytes, not
// copies, so an offset is good only until the bytes change. Each successful edit therefore ends in
// Index(), and lookups before it use the old table. Find and Set share the same route: trim the
// names, find the header line, then scan forward to the next header for the key.
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// LF is not blank here. Trimming therefore drops a trailing CR from a name, but leaves an LF for
// HasLineBreak to find.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool HasLineBreak(std::string_view text) {
  return text.find(kLf) != std::string_view::npos || text.find(kCr) != std::string_view::npos;
}

}  // namespace

IniDocument::IniDocument(std::string bytes) : bytes_(std::move(bytes)) {
  Index();
}

// Each pass starts where the previous line ended, so the records cover the bytes after the mark
// without gaps. For example, "a=1\r\nb" gives begin, content_end and end of 0, 3, 5 and then 5, 6,
// 6. A final line end adds no empty record, and a file holding just the mark gives no records.
void IniDocument::Index() {
  lines_.clear();
  std::size_t begin =
      std::string_view(bytes_).starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (begin < bytes_.size()) {
    const std::size_t stop = bytes_.find_first_of("\r\n", begin);
    std::size_t content_end = bytes_.size();
    std::size_t end = bytes_.size();
    if (stop != std::string::npos) {
      content_end = stop;
      end = stop + 1;
      if (bytes_[stop] == kCr && end < bytes_.size() && bytes_[end] == kLf) ++end;
    }
    lines_.push_back(ClassifyLine(begin, content_end, end));
    begin = end;
  }
}

// Offsets found in the trimmed content are shifted back to positions in bytes_. With " Key = 5 "
// at offset 0, first is 1 and '=' is at 4 within the content, so the name is [1, 4), the value
// scan starts at 6, and the value is [7, 8).
IniDocument::Line IniDocument::ClassifyLine(std::size_t begin, std::size_t content_end,
                                            std::size_t end) const {
  Line line;
  line.begin = begin;
  line.content_end = content_end;
  line.end = end;

  std::size_t first = begin;
  while (first < content_end && IsBlank(bytes_[first])) ++first;
  if (first == content_end) {
    line.kind = LineKind::kBlank;
    return line;
  }
  const std::string_view content(bytes_.data() + first, content_end - first);
  if (content.front() == ';') {
    line.kind = LineKind::kComment;
    return line;
  }
  if (content.front() == '[') {
    const std::size_t close = content.find(']');
    if (close == std::string_view::npos) return line;  // kOther: kept, opens nothing
    const std::string_view name = Trim(content.substr(1, close - 1));
    line.kind = LineKind::kHeader;
    // Trim narrows the view in place, so even an empty name still points into bytes_ and the
    // subtraction is valid. A "[]" line gets an empty name, which Find and Set refuse to look up,
    // yet it still ends the section before it.
    line.name_begin = static_cast<std::size_t>(name.data() - bytes_.data());
    line.name_end = line.name_begin + name.size();
    return line;
  }
  const std::size_t equals = content.find('=');
  if (equals == std::string_view::npos) return line;  // kOther
  const std::string_view name = Trim(content.substr(0, equals));
  line.kind = LineKind::kKey;
  line.name_begin = first + static_cast<std::size_t>(name.data() - content.data());
  line.name_end = line.name_begin + name.size();

  // The value's bounds; an empty value sits right after the blanks that follow '='.
  std::size_t value_begin = first + equals + 1;
  while (value_begin < content_end && IsBlank(bytes_[value_begin])) ++value_begin;
  std::size_t value_end = content_end;
  while (value_end > value_begin && IsBlank(bytes_[value_end - 1])) --value_end;
  line.value_begin = value_begin;
  line.value_end = value_end;
  return line;
}

std::string_view IniDocument::Name(const Line& line) const {
  return std::string_view(bytes_.data() + line.name_begin, line.name_end - line.name_begin);
}

std::size_t IniDocument::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == LineKind::kHeader && SameName(Name(lines_[i]), section)) return i;
  }
  return lines_.size();
}

std::size_t IniDocument::FindKey(std::size_t header, std::string_view key) const {
  for (std::size_t i = header + 1; i < lines_.size(); ++i) {
    if (lines_[i].kind == LineKind::kHeader) break;
    if (lines_[i].kind == LineKind::kKey && SameName(Name(lines_[i]), key)) return i;
  }
  return lines_.size();
}

std::optional<std::string_view> IniDocument::Find(std::string_view section,
                                                  std::string_view key) const {
  section = Trim(section);
  key = Trim(key);
  if (section.empty() || key.empty()) return std::nullopt;
  const std::size_t header = FindSection(section);
  if (header == lines_.size()) return std::nullopt;
  const std::size_t found = FindKey(header, key);
  if (found == lines_.size()) return std::nullopt;

  const Line& line = lines_[found];
  std::string_view value(bytes_.data() + line.value_begin, line.value_end - line.value_begin);
  // The size check keeps a lone quote, which is its own first and last byte, from counting as a
  // pair. One layer is removed: '"a"' in double quotes comes out as "a" in single ones.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

std::string_view IniDocument::LineEnd() const {
  for (const Line& line : lines_) {
    if (line.end != line.content_end) {
      return std::string_view(bytes_).substr(line.content_end, line.end - line.content_end);
    }
  }
  return "\r\n";
}

// The line end is copied into the insertion before bytes_ changes, as LineEnd may return a view
// into bytes_. The table is stale afterwards, so the caller must run Index().
void IniDocument::InsertLines(std::size_t at, const std::string& text) {
  std::string insertion;
  if (at == bytes_.size() && !lines_.empty() && lines_.back().end == lines_.back().content_end) {
    insertion = LineEnd();
  }
  insertion += text;
  bytes_.insert(at, insertion);
}

// Every refusal comes before the first change to bytes_. Section and key are trimmed before the
// line-break check, but the value is not, so a trailing CR passes in a name and is refused in a
// value.
bool IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  section = Trim(section);
  key = Trim(key);
  if (section.empty() || key.empty()) return false;
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (section.find(']') != std::string_view::npos) return false;
  // A key "a=b" would read back as key "a", since the first '=' splits the line.
  if (key.find('=') != std::string_view::npos || key.front() == '[' || key.front() == ';') {
    return false;
  }

  // An owned copy, because a view into bytes_ would not survive the edits below.
  const std::string eol(LineEnd());
  std::string key_line;
  key_line.append(key).append("=").append(value).append(eol);

  const std::size_t header = FindSection(section);
  if (header == lines_.size()) {
    // Ends an unended last line first, then leaves one blank line before the new section.
    std::string text;
    // Adding [B] with y=2 to "[A]\nx=1" appends "\n\n[B]\ny=2\n": the first LF ends the old last
    // line, the second makes the blank one.
    if (!lines_.empty()) {
      if (lines_.back().end == lines_.back().content_end) text += eol;
      if (lines_.back().kind != LineKind::kBlank) text += eol;
    }
    text.append("[").append(section).append("]").append(eol).append(key_line);
    bytes_.append(text);
    Index();
    return true;
  }

  const std::size_t found = FindKey(header, key);
  if (found != lines_.size()) {
    const Line& line = lines_[found];
    // The stored bounds include any quotes, so an old quoted value is replaced together with its
    // quotes. The record is not used after this, as Index() rebuilds the table.
    bytes_.replace(line.value_begin, line.value_end - line.value_begin, value);
    Index();
    return true;
  }

  // Starting at the header covers a section without keys. In "[A]\nx=1\n\n; note\n[B]\n" the last
  // key line ends at byte 8, so the new key lands before the blank line and the comment.
  std::size_t after = header;
  for (std::size_t i = header + 1; i < lines_.size() && lines_[i].kind != LineKind::kHeader; ++i) {
    if (lines_[i].kind == LineKind::kKey) after = i;
  }
  // With "[A]\rx=1\n\n" the file's line end is CR, but the byte at the insertion point is LF. The
  // new line is then written as "y=2\r\n", and the following LF remains a blank line.
  const std::size_t at = lines_[after].end;
  // A lone CR in front of a blank LF line would join it into one CRLF: the blank line stays.
  if (eol == "\r" && at < bytes_.size() && bytes_[at] == kLf) key_line.push_back(kLf);
  InsertLines(at, key_line);
  Index();
  return true;
}

std::int32_t ProfileTextToInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (IsBlank(text[i]) || text[i] == kLf)) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Held one past the largest magnitude so that INT32_MIN is still reachable.
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // Clamping at every digit keeps the next multiplication far inside 64 bits, however many
    // digits follow.
    if (magnitude > kLimit) magnitude = kLimit;
  }
  const std::int64_t result = negative ? -magnitude : magnitude;
  // Only the positive side can exceed the range: "2147483648" is held at 2147483647, while
  // "-2147483648" fits exactly.
  if (result > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(result);
}

}  // namespace win
