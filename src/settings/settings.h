// SPDX-License-Identifier: GPL-3.0-or-later
// The process-wide settings record.
//
// Eight 32-bit values, shared with the sibling programs through QUELVARO.INI. The record starts
// zeroed and is filled by LoadSettings; `kDefaultSettings` holds the value each field takes when
// the file lacks its key.
#pragma once

#include <cstdint>

struct SettingsRecord {
  std::int32_t PortAdress = 0;      // base I/O address of the printer port
  std::int32_t DebugNT = 0;         // 1: extra diagnostic boxes of the host set-up
  std::int32_t SearchHardware = 0;  // search attempts at start-up
  std::uint32_t TimeOut = 0;        // status-port reads allowed per handshake wait (a count)
  std::int32_t MessageBeap = 0;     // 1: Notice beeps before its box
  std::int32_t TimeBaseKorr = 0;    // microseconds one transfer count stands for
  std::int32_t XKoord = 0;          // panel position, screen pixels
  std::int32_t YKoord = 0;
};

inline constexpr SettingsRecord kDefaultSettings{
    .PortAdress = 0x378,
    .DebugNT = 0,
    .SearchHardware = 2,
    .TimeOut = 1000000,
    .MessageBeap = 1,
    .TimeBaseKorr = 85,
    .XKoord = 10,
    .YKoord = 10,
};

extern SettingsRecord Settings;
