// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include "platform/win/profile.h"
#include "settings/notice.h"
#include "settings/settings.h"

std::string SettingsPath;

namespace {

// Every value read as text and every value formatted for writing passes through a scratch text
// of this size, so a longer value in the file is seen cut to its first 259 characters.
constexpr std::uint32_t kScratchSize = 260;

constexpr char kPortAdressKey[] = "PortAdress";
constexpr char kDebugNtKey[] = "DebugNT";
constexpr char kSearchHardwareKey[] = "SearchHardware";
constexpr char kTimeOutKey[] = "TimeOut";
constexpr char kMessageBeapKey[] = "MessageBeap";
constexpr char kTimeBaseKorrKey[] = "TimeBaseKorr";
constexpr char kXKoordKey[] = "X-Koord";
constexpr char kYKoordKey[] = "Y-Koord";

constexpr char kPortAdressDefaultText[] = "378";
constexpr char kTimeOutDefaultText[] = "1000000";

constexpr std::int32_t kPortAdressMin = 0x200;
constexpr std::int32_t kPortAdressMax = 0x400;
constexpr std::int32_t kDebugNtMax = 1;
constexpr std::int32_t kSearchHardwareMin = 2;
constexpr std::int32_t kSearchHardwareMax = 5;
constexpr std::uint32_t kTimeOutMin = 1000000;
constexpr std::int32_t kTimeBaseKorrMin = 1;
constexpr std::int32_t kTimeBaseKorrMax = 100;

constexpr char kBadPortAdressMessage[] =
    "Portadresse in\n'QUELVARO.INI'\nkann nicht stimmen!!\n\nNehme Standardwert von 0x378.";

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal digits after optional white space and an optional "0x", up to the first other
// character; nothing when there is no digit. A number too large for 32 bits is held at the
// largest one, so that it fails the range check instead of wrapping into it.
std::optional<std::int32_t> HexTextToInt(const char* text) {
  while (IsSpace(*text)) ++text;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && HexDigit(text[2]) >= 0) text += 2;
  if (HexDigit(*text) < 0) return std::nullopt;
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (; HexDigit(*text) >= 0; ++text) {
    value = value * 16 + HexDigit(*text);
    if (value > kMax) value = kMax;
  }
  return static_cast<std::int32_t>(value);
}

// A signed decimal after optional white space, digits up to the first other character; no
// digits give 0. A number beyond the 32-bit range is held at its nearest limit.
std::int32_t DecimalTextToInt(const char* text) {
  while (IsSpace(*text)) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    magnitude = magnitude * 10 + (*text - '0');
    if (magnitude > kLimit) magnitude = kLimit;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max()) {
    return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}

std::int32_t ReadInt(const char* section, const char* key, std::int32_t default_value) {
  return win::GetPrivateProfileIntA(section, key, default_value, SettingsPath.c_str());
}

void ReadText(const char* section, const char* key, const char* default_text,
              char (&scratch)[kScratchSize]) {
  win::GetPrivateProfileStringA(section, key, default_text, scratch, kScratchSize,
                                SettingsPath.c_str());
}

// The value of one key as the save writes it, in the scratch text's size.
struct SavedValue {
  char text[kScratchSize] = {};
};

void FormatSigned(SavedValue& value, std::int32_t number) {
  std::snprintf(value.text, sizeof value.text, "%ld", static_cast<long>(number));
}

// The one line on standard error when the settings file cannot be read or written: the user
// would otherwise never learn that nothing was taken from it or saved to it.
void ReportSettingsFile(const char* what, int error) {
  std::fprintf(stderr, "%s: the settings %s %s (%s)\n", program_invocation_short_name, what,
               SettingsPath.c_str(), SettingsFileProblem(error).c_str());
  std::fflush(stderr);
}

}  // namespace

std::string SettingsFileProblem(int error) {
  switch (error) {
    case EINVAL:
      return "not a regular file";
    case EISDIR:
      return "a directory, not a file";
    case EOVERFLOW:
      return "too large for a settings file";
    case EFBIG:
      return "the file size limit is reached";
    case EROFS:
      return "read-only";
    case ENOSPC:
    case EDQUOT:
      return "the disk is full";
    case EWOULDBLOCK:
      return "another program keeps it locked";
    default:
      return std::strerror(error);
  }
}

std::string SettingsPathIn(const std::string& directory) {
  if (directory.empty()) return kSettingsFileName;
  if (directory.back() == '/') return directory + kSettingsFileName;
  return directory + '/' + kSettingsFileName;
}

int LoadSettings() {
  // The record is zeroed as at process start, so MessageBeap is 0 while PortAdress is checked
  // and the message about a bad address comes without a beep, on any load.
  Settings = SettingsRecord{};

  // A working directory that cannot be named (it was removed) leaves the bare file name, which
  // still means the file in the working directory. A long one is used whole.
  std::error_code error;
  const std::filesystem::path directory = std::filesystem::current_path(error);
  SettingsPath = SettingsPathIn(error ? std::string() : directory.string());
  // A missing file is the first start: every value takes its default without a word.
  if (const int problem = win::ProfileReadProblem(SettingsPath.c_str()))
    ReportSettingsFile("cannot be read from", problem);

  char scratch[kScratchSize];
  ReadText(kHardwareSection, kPortAdressKey, kPortAdressDefaultText, scratch);
  const std::optional<std::int32_t> port = HexTextToInt(scratch);
  if (port && *port >= kPortAdressMin && *port <= kPortAdressMax) {
    Settings.PortAdress = *port;
  } else {
    Notice(kBadPortAdressMessage);
    Settings.PortAdress = kDefaultSettings.PortAdress;
  }

  Settings.DebugNT = ReadInt(kHardwareSection, kDebugNtKey, kDefaultSettings.DebugNT);
  if (Settings.DebugNT < 0 || Settings.DebugNT > kDebugNtMax) {
    Settings.DebugNT = kDefaultSettings.DebugNT;
  }

  Settings.SearchHardware =
      ReadInt(kHardwareSection, kSearchHardwareKey, kDefaultSettings.SearchHardware);
  if (Settings.SearchHardware < kSearchHardwareMin ||
      Settings.SearchHardware > kSearchHardwareMax) {
    Settings.SearchHardware = kDefaultSettings.SearchHardware;
  }

  // A negative count turns into a large one and passes: -1 is the largest count there is.
  ReadText(kHardwareSection, kTimeOutKey, kTimeOutDefaultText, scratch);
  Settings.TimeOut = static_cast<std::uint32_t>(DecimalTextToInt(scratch));
  if (Settings.TimeOut < kTimeOutMin) Settings.TimeOut = kDefaultSettings.TimeOut;

  Settings.MessageBeap = ReadInt(kHardwareSection, kMessageBeapKey, kDefaultSettings.MessageBeap);
  if (Settings.MessageBeap != 0) Settings.MessageBeap = 1;

  Settings.TimeBaseKorr =
      ReadInt(kHardwareSection, kTimeBaseKorrKey, kDefaultSettings.TimeBaseKorr);
  if (Settings.TimeBaseKorr < kTimeBaseKorrMin || Settings.TimeBaseKorr > kTimeBaseKorrMax) {
    Settings.TimeBaseKorr = kDefaultSettings.TimeBaseKorr;
  }

  Settings.XKoord = ReadInt(kWindowSection, kXKoordKey, kDefaultSettings.XKoord);
  if (Settings.XKoord < 0) Settings.XKoord = kDefaultSettings.XKoord;
  Settings.YKoord = ReadInt(kWindowSection, kYKoordKey, kDefaultSettings.YKoord);
  if (Settings.YKoord < 0) Settings.YKoord = kDefaultSettings.YKoord;
  return 0;
}

int SaveSettings() {
  // DebugNT is left out on purpose: the key belongs to whoever put it into the file.
  SavedValue port, search, time_out, time_base, beep, x, y;
  std::snprintf(port.text, sizeof port.text, "%lx",
                static_cast<unsigned long>(static_cast<std::uint32_t>(Settings.PortAdress)));
  FormatSigned(search, Settings.SearchHardware);
  // The count goes out as the signed number of the same bits: 4294967295 is written "-1".
  FormatSigned(time_out, static_cast<std::int32_t>(Settings.TimeOut));
  FormatSigned(time_base, Settings.TimeBaseKorr);
  FormatSigned(beep, Settings.MessageBeap);
  FormatSigned(x, Settings.XKoord);
  FormatSigned(y, Settings.YKoord);
  const win::ProfileEntry entries[] = {
      {kHardwareSection, kPortAdressKey, port.text},
      {kHardwareSection, kSearchHardwareKey, search.text},
      {kHardwareSection, kTimeOutKey, time_out.text},
      {kHardwareSection, kTimeBaseKorrKey, time_base.text},
      {kHardwareSection, kMessageBeapKey, beep.text},
      {kWindowSection, kXKoordKey, x.text},
      {kWindowSection, kYKoordKey, y.text},
  };
  // The seven keys, in this order, go into the file in one replacement: a kill in the middle
  // of the save leaves the old file or the new one, never some values of each. A failed write
  // leaves the old file as it was; the program carries on with its values.
  errno = 0;
  if (!win::WritePrivateProfileEntries(entries, SettingsPath.c_str()))
    ReportSettingsFile("could not be saved to", errno != 0 ? errno : EIO);
  return 0;
}
