// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' command line, answered before any window exists: --help and --version on
// standard output, any other argument refused, and a missing display said in one line
// instead of the window system's abort.
//
//   int main(int argc, char** argv) {
//     if (const auto status = AnswerCommandLine(argc, argv, Program::kHardware)) return *status;
//     ...
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/check_command.h"

// Which of the two programs is asking.
enum class Program { kHardware, kSimulation };

// Exit statuses of a start that ends at the command line.
inline constexpr int kExitNoDisplay = 1;
inline constexpr int kExitBadArgument = 2;
// --ports: the configured base is not ready (0 when it is).
inline constexpr int kExitPortNotReady = 4;

struct CommandLineRequest {
  enum class Action { kStart, kHelp, kVersion, kPorts, kRefuse, kCheck, kJournal };
  Action action = Action::kStart;
  std::string refused;  // the first argument that is not ours (kRefuse)
  std::string why;      // what is wrong with it, when it is ours but misused (kRefuse)
  CheckOptions check;   // kCheck
  std::size_t journal_entries = kDefaultJournalEntries;  // kJournal

  static constexpr std::size_t kDefaultJournalEntries = 10;
};

// Reads the arguments after the program's name. Every argument is checked first, so that a
// mistyped one is refused whatever stands beside it; then the first of --help, --version and
// --ports decides, else --journal [N], else --check with its options (--json FILE, --port
// BASE, --walk, --strobes, which need --check).
CommandLineRequest ReadCommandLine(std::span<const char* const> arguments);

// The program's file name as the user types it: "quandelscope" or "quandelscope-sim".
std::string_view ProgramName(Program program);
// The text of --help, lines ending in "\n".
std::string HelpText(Program program);
// The version, as the panel's caption shows it ("Quandelscope V2.34"), and for the simulation
// a word that says so; one line with its "\n".
std::string VersionText(Program program);
// The one line (with "\n") that refuses `argument`; unprintable bytes are shown escaped, so the
// line stays one line.
// With `why`, the line says what is wrong with an argument of ours instead.
std::string RefusalText(Program program, std::string_view argument, std::string_view why = "");

// The answer of --ports: the port doctor's table and verdict for the configured base of the
// settings file in the working directory, and its exit status (0 ready, kExitPortNotReady).
// The simulation says that it needs no port. QUANDELSCOPE_MACHINE_ROOT, a test aid, names a
// directory that stands for the machine's root (its proc, sys, dev, etc, run), read instead.
int AnswerPorts(Program program, std::string& text);

// Answers the command line of main: the exit status when the program ends here (after --help
// or --version, --journal, a check run by `run_check`, a refused argument, or without a
// display), nothing when the panel is to start.
using CheckRunner = std::function<int(const CheckOptions&)>;
std::optional<int> AnswerCommandLine(int argc, char** argv, Program program,
                                     const CheckRunner& run_check = {});
