// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file QUELVARO.INI, shared with the sibling programs of the family.
//
// Section "Hardware" holds the printer-port link's settings, section "Quandelscope INI-Section"
// this program's window position; every other section and key of the file belongs to someone
// else and is neither read nor changed.
#pragma once

#include <string>

inline constexpr char kSettingsFileName[] = "QUELVARO.INI";
inline constexpr char kHardwareSection[] = "Hardware";
inline constexpr char kWindowSection[] = "Quandelscope INI-Section";

// Full path of the settings file, built by LoadSettings from the working directory of that
// moment; SaveSettings writes there even when the working directory has changed since.
extern std::string SettingsPath;

// The settings file's path for `directory`: the directory, a '/' unless it ends in one, and the
// file name. Without a directory (it could not be obtained) the file name alone.
std::string SettingsPathIn(const std::string& directory);

// Builds SettingsPath, reads every value from the file, checks it against its limits and puts
// the substitute in place of a bad one. A bad PortAdress is the only one reported with a
// message. A file that exists but cannot be read (not a regular file, too large, no
// permission) is said in one line on standard error, naming the file and the reason; every
// value then takes its default. Returns 0.
int LoadSettings();

// Writes the seven values that the program keeps (all but DebugNT) into SettingsPath. A write
// that fails (read-only, no permission, a full disk, not a regular file, too large) is said in
// one line on standard error, naming the file and the reason; the program goes on with the
// values it holds. Returns 0.
int SaveSettings();

// The reason for that line, from the errno value a profile read or write left.
std::string SettingsFileProblem(int error);
