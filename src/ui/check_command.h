// SPDX-License-Identifier: GPL-3.0-or-later
// The check from the command line: `quandelscope --check`, `quandelscope-sim --check`. No
// window system is needed and none is touched.
//
// The same steps as the panel's start and its buttons, on the same engine (checks/): the
// settings from QUELVARO.INI in the working directory (never saved), a sibling program's busy
// window and the port claim honoured, the host set-up, the search with its self-test, then
// "Kabeltest" and "BitToggle" (with options one pass of "Adressen" and of each strobe; the
// supplies are never switched on), and on every way out the panel's switch-off. It prints a
// table of the tests and their findings in English, writes the same record as JSON on request,
// and appends it to the results journal.
//
// Exit status: 0 every test passed; 1 a fault was found; 3 no programmer answered the search;
// 4 the port cannot be used now (refused, or claimed by another program, or a sibling program
// busy with the box); 128 + N after signal N, once the programmer is switched off, with the
// tests so far reported as cancelled. (2, bad usage, is the command line's.)
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "checks/check_record.h"
#include "platform/win/linux_host.h"

inline constexpr int kExitCheckFault = 1;
inline constexpr int kExitNoProgrammer = 3;
inline constexpr int kExitPortUnusable = 4;

struct CheckOptions {
  bool address_walk = false;             // --walk: one pass of "Adressen"
  bool strobes = false;                  // --strobes: one pass of each of the five strobes
  std::optional<std::string> json_file;  // --json FILE, "-" for standard output
  std::optional<std::int32_t> port;      // --port BASE: this run's port, not saved

  bool operator==(const CheckOptions&) const = default;
};

// What the check drives: the real printer port or the simulated box.
struct CheckTarget {
  std::string program;  // "quandelscope" or "quandelscope-sim"
  std::string version;  // "V2.34", as the caption shows it
  // Opens the port at Settings.PortAdress after the host set-up: the backend's name ("ppdev",
  // "direct-io", "simulator"), or nullopt with `refusal` saying why it cannot be used.
  std::function<std::optional<std::string>(std::string& refusal)> open_port;
  // Called once the programmer is switched off, on every way out (flushes the simulator's
  // trace).
  std::function<void()> after_switch_off;
};

// The real printer port of `host` (installed): opened through ppdev or direct I/O after the
// host set-up, or refused with the reason in words.
CheckTarget HardwareCheckTarget(win::LinuxHost& host);
std::string PortRefusalReason(win::PortRefusal refusal);

// Where the check's output goes; the defaults are the process's own.
struct CheckStreams {
  std::ostream* out = nullptr;  // the table (std::cout)
  std::ostream* err = nullptr;  // refusals, warnings, the journal's one line (std::cerr)
  bool progress = false;        // progress on `err` (standard error is a terminal)
  std::string journal_path;     // "" : checks::DefaultJournalPath()
};

// Runs the whole check and returns the exit status. `record`, when given, receives the report.
// A signal cancels it once the program's main watches signals (win::WatchSignals).
int RunCheck(const CheckOptions& options, const CheckTarget& target, const CheckStreams& streams,
             checks::CheckRecord* record = nullptr);

// The program's version as the panel's caption shows it: "V2.34".
std::string CheckProgramVersion();

// The report as the table prints it, lines ending in "\n".
std::string CheckTable(const checks::CheckRecord& record);
