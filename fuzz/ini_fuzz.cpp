// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the INI reader and checks what every settings file must keep true:
// nothing crashes, a key that was set reads back, and setting one key changes the file in one
// place only, without losing or splitting any line that was there.
//
// Input: three short names (section, key, value) as FuzzedDataProvider strings, then the file.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/ini_document.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// What a read hands back for a value that was written as `value`.
std::string_view AsRead(std::string_view value) {
  value = Trim(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

bool SameName(std::string_view a, std::string_view b) {
  a = Trim(a);
  b = Trim(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

std::optional<std::string> Copy(std::optional<std::string_view> view) {
  if (!view) return std::nullopt;
  return std::string(*view);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string section = input.ConsumeRandomLengthString(40);
  const std::string key = input.ConsumeRandomLengthString(40);
  const std::string value = input.ConsumeRandomLengthString(40);
  const std::string before = input.ConsumeRemainingBytesAsString();

  win::IniDocument document(before);
  const std::optional<std::string> old_value = Copy(document.Find(section, key));
  struct Probe {
    const char* section;
    const char* key;
  };
  constexpr Probe kProbes[] = {
      {"Hardware", "PortAdress"}, {"Hardware", "TimeOut"}, {"Quandelscope INI-Section", "X-Koord"}};
  std::optional<std::string> probed[std::size(kProbes)];
  for (std::size_t i = 0; i < std::size(kProbes); ++i) {
    probed[i] = Copy(document.Find(kProbes[i].section, kProbes[i].key));
    if (probed[i]) static_cast<void>(win::ProfileTextToInt(*probed[i]));
  }
  static_cast<void>(win::ProfileTextToInt(before));

  if (!document.Set(section, key, value)) {
    Check(document.bytes() == before);
    return 0;
  }
  const std::string& after = document.bytes();

  // The key reads back as written, also from a fresh parse of the new bytes.
  Check(document.Find(section, key) == AsRead(value));
  Check(win::IniDocument(after).Find(section, key) == AsRead(value));

  // Every other key reads as before.
  for (std::size_t i = 0; i < std::size(kProbes); ++i) {
    if (SameName(section, kProbes[i].section) && SameName(key, kProbes[i].key)) continue;
    Check(Copy(document.Find(kProbes[i].section, kProbes[i].key)) == probed[i]);
  }

  // One edit in one place: what the old file loses there holds no line end, so no line of it
  // is lost or split; a new key or section only adds bytes.
  std::size_t prefix = 0;
  const std::size_t shorter = std::min(before.size(), after.size());
  while (prefix < shorter && before[prefix] == after[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < shorter - prefix &&
         before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix]) {
    ++suffix;
  }
  const std::string_view removed =
      std::string_view(before).substr(prefix, before.size() - prefix - suffix);
  Check(removed.find_first_of("\r\n") == std::string_view::npos);
  if (!old_value) Check(removed.empty());
  return 0;
}
