// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/version_info.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/win/file_version.h"

bool VersionInfo::Open(const char* file_name) {
  Release();
  // One reading of the file gives the block and its size together.
  const std::optional<std::vector<std::uint8_t>> buffer = win::ReadFileVersionInfo(file_name);
  if (!buffer) return false;
  Block = std::make_unique<std::uint8_t[]>(buffer->size());
  std::memcpy(Block.get(), buffer->data(), buffer->size());
  void* value = nullptr;
  std::uint32_t value_len = 0;
  if (!win::VerQueryValueA(Block.get(), "\\VarFileInfo\\Translation", &value, &value_len) ||
      value_len < 4) {
    Release();
    return false;
  }
  // Two 16-bit words, language first, code page second.
  std::uint16_t words[2] = {};
  std::memcpy(words, value, sizeof words);
  Translation = (static_cast<std::uint32_t>(words[0]) << 16) | words[1];
  return true;
}

std::string VersionInfo::QueryString(const char* name) const {
  if (!Block) return {};
  char key[256];
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%08lx\\%s",
                static_cast<unsigned long>(Translation), name);
  void* value = nullptr;
  std::uint32_t value_len = 0;
  if (!win::VerQueryValueA(Block.get(), key, &value, &value_len)) return {};
  return static_cast<const char*>(value);
}

void VersionInfo::Release() {
  Block.reset();
  Translation = 0;
}

std::string ShortVersionText(std::string_view t) {
  // A character beyond the end of the value contributes nothing.
  std::string text = "V";
  const auto take = [&](std::size_t i) {
    if (i < t.size()) text += t[i];
  };
  if (t.size() > 1 && t[1] == ',') {
    take(0);
    text += '.';
    take(3);
    take(6);
  } else {
    take(0);
    take(1);
    text += '.';
    take(4);
    take(7);
  }
  return text;
}

std::string VersionCaption(const VersionInfo& info) {
  return ShortVersionText(info.QueryString("FileVersion"));
}

std::string ProgramVersionCaption(const char* file_name) {
  static std::optional<std::filesystem::path> read_from;
  static std::string caption;
  const std::optional<std::filesystem::path> path = win::FindVersionFile(file_name);
  // No file: nothing to read, and nothing kept that a file made later would contradict.
  if (!path) return VersionCaption(VersionInfo());
  if (path != read_from) {
    VersionInfo version;
    // The path found has a directory part, so it is taken as it stands.
    version.Open(path->c_str());
    caption = VersionCaption(version);
    read_from = path;
  }
  return caption;
}
