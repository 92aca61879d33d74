// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "host/port_doctor.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "ui/journal.h"

#include "platform/framework/window_system_probe.h"
#include "ui/panel_dlg.h"
#include "ui/version_info.h"

namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kPortsOption = "--ports";
// A plain array rather than a string_view, because getenv needs a text that ends in a zero byte.
constexpr char kMachineRootVariable[] = "QUANDELSCOPE_MACHINE_ROOT";
constexpr std::string_view kCheckOption = "--check";
constexpr std::string_view kJsonOption = "--json";
constexpr std::string_view kPortOption = "--port";
constexpr std::string_view kWalkOption = "--walk";
constexpr std::string_view kStrobesOption = "--strobes";
constexpr std::string_view kJournalOption = "--journal";

// A port base as the settings file writes it (hexadecimal, "0x" allowed), within the range the
// settings file accepts.
std::optional<std::int32_t> ParsePortBase(std::string_view text) {
  // The prefix is taken off only when something follows it. A bare "0x" keeps its x, which the
  // digit loop then refuses.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  // Four hexadecimal digits make at most 0xFFFF, so the value built below cannot overflow. Leading
  // zeros count as digits: "0378" is accepted, "00378" is not.
  if (text.empty() || text.size() > 4) return std::nullopt;
  std::int32_t value = 0;
  // Each digit moves the value up by one hexadecimal place. "378" goes 3, then 3 * 16 + 7 = 55,
  // then 55 * 16 + 8 = 888, which is 0x378.
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  // Both ends belong to the range, so "200" and "400" are accepted. The help text and the refusal
  // in ReadCommandLine state the same limits and have to change with them.
  if (value < 0x200 || value > 0x400) return std::nullopt;
  return value;
}

// Nine digits at most, so the largest number, 999999999, fits a 32-bit long and the atol that
// follows cannot overflow. An empty text is refused, which covers an option at the end of the
// line.
bool AllDigits(std::string_view text) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Writes by length and flushes at once, so the text is out before the caller goes on to return its
// exit status.
void Write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

// Only reads the arguments: it prints nothing and changes no settings, and AnswerCommandLine acts
// on the result. One pass collects the options; the rules on which of them go together are applied
// after it, so their order on the line is free and "--walk --check" works like "--check --walk".
CommandLineRequest ReadCommandLine(std::span<const char* const> arguments) {
  CommandLineRequest request;
  // Builds a fresh request, so nothing read from earlier arguments is left in a refused one.
  const auto refuse = [](std::string_view argument, std::string why = "") {
    CommandLineRequest refused;
    refused.action = CommandLineRequest::Action::kRefuse;
    refused.refused = std::string(argument);
    refused.why = std::move(why);
    return refused;
  };
  bool decided = false, check = false, journal = false, check_option = false;
  std::string_view first_check_option;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // A null entry is read as an empty argument, which matches no option and is refused as
    // unknown.
    const std::string_view text = arguments[i] ? arguments[i] : "";
    // The argument after this one, or an empty text when there is none. An option that uses it as
    // its value has to advance i, or the value would be read again as an option.
    const std::string_view next =
        i + 1 < arguments.size() && arguments[i + 1] ? arguments[i + 1] : "";
    if (text == kHelpOption || text == kVersionOption || text == kPortsOption) {
      // The first of the three wins: "--version --help" shows the version. The loop still goes on,
      // so an unknown argument after them is refused all the same.
      if (!decided)
        request.action = text == kHelpOption      ? CommandLineRequest::Action::kHelp
                         : text == kVersionOption ? CommandLineRequest::Action::kVersion
                                                  : CommandLineRequest::Action::kPorts;
      decided = true;
    } else if (text == kCheckOption) {
      check = true;
    } else if (text == kJournalOption) {
      journal = true;
      // The number is optional. In "--journal 5" the 5 is taken; in "--journal --help" the next
      // argument is left for its own turn. A number of ten digits is not taken either, and is then
      // refused as an unknown argument.
      if (AllDigits(next)) {
        request.journal_entries = static_cast<std::size_t>(std::atol(std::string(next).c_str()));
        ++i;
      }
    } else if (text == kJsonOption) {
      // An empty name is refused like a missing one. A single "-" passes through unchanged and is
      // left to the check to interpret.
      if (i + 1 >= arguments.size() || next.empty()) return refuse(text, "needs a file name or -");
      request.check.json_file = std::string(next);
      ++i;
    } else if (text == kPortOption) {
      // A missing value arrives here as an empty text, which ParsePortBase refuses, so the end of
      // the line needs no test of its own.
      const auto base = ParsePortBase(next);
      if (!base) return refuse(text, "needs a port base from 200 to 400 (hexadecimal)");
      request.check.port = *base;
      ++i;
    } else if (text == kWalkOption) {
      request.check.address_walk = true;
    } else if (text == kStrobesOption) {
      request.check.strobes = true;
    } else {
      // Stops at the first unknown argument. Plain words without dashes end here too, as the
      // program takes no positional arguments.
      return refuse(text);
    }
    if (text == kJsonOption || text == kPortOption || text == kWalkOption ||
        text == kStrobesOption) {
      // Remembers which option to name if --check turns out to be missing: "--walk --strobes"
      // alone is refused with "--walk needs --check". text still holds the option even when i has
      // moved on to its value.
      if (!check_option) first_check_option = text;
      check_option = true;
    }
  }
  // Comes before the rules on combinations, so "--help --walk" shows the help instead of
  // complaining about a missing --check.
  if (decided) return request;
  if (check_option && !check) return refuse(first_check_option, "needs --check");
  if (check && journal) return refuse(kJournalOption, "cannot go with --check");
  // At most one of these two assignments happens, as the pair was refused just above. With neither
  // option the action keeps its default.
  if (journal) request.action = CommandLineRequest::Action::kJournal;
  if (check) request.action = CommandLineRequest::Action::kCheck;
  return request;
}

std::string_view ProgramName(Program program) {
  return program == Program::kSimulation ? "quandelscope-sim" : "quandelscope";
}

// The text is put together from parts shared by both programs and parts chosen by program. The
// port range and the exit statuses are written out by hand, so a change to ParsePortBase or to a
// status constant has to be made here as well.
std::string HelpText(Program program) {
  const std::string name(ProgramName(program));
  std::string text = "Usage: " + name + " [--help | --version]\n" + "       " + name +
                     " --check [--walk] [--strobes] [--json FILE] [--port BASE]\n" + "       " +
                     name + " --journal [N]\n\n";
  if (program == Program::kSimulation) {
    text +=
        "The Quandelscope service utility on a simulated programmer box: no box, no port and\n"
        "no privileges needed. The box is set up from quandelscope-sim.ini in the working\n"
        "directory.\n";
  } else {
    text +=
        "The Quandelscope service utility for the programmer box on the printer port: finds\n"
        "the box and self-tests its data bus, runs the cable and bus tests, strobes CE and OE,\n"
        "sets and routes VCC and VPP, and switches every socket line. The port is\n"
        "/dev/parportN at the configured base address (members of group lp may use it), or\n"
        "direct port I/O when run as root.\n";
  }
  text +=
      "\n"
      "  --help          show this help and exit\n"
      "  --version       show the version and exit\n"
      "  --check         check the programmer and its cable without a window: the search\n"
      "                  with its self-test, \"Kabeltest\" and \"BitToggle\", then the\n"
      "                  switch-off; prints each test and the faults found (docs/check.md)\n"
      "  --walk          with --check: add one pass of the address walk (\"Adressen\")\n"
      "  --strobes       with --check: add one pass of each strobe (CE Fast ... CE 10ms)\n"
      "  --json FILE     with --check: also write the report as JSON to FILE (- for\n"
      "                  standard output, instead of the table)\n"
      "  --port BASE     with --check: use the port at BASE (hexadecimal, 200 to 400) for\n"
      "                  this run; QUELVARO.INI is not changed\n"
      "  --journal [N]   show the last N (10) results of the panel's tests and the checks\n";
  text += program == Program::kSimulation
              ? "  --ports         say that the simulation needs no printer port, and exit\n"
              : "  --ports         show the machine's printer ports and whether the configured\n"
                "                  base is ready, with the command that fixes it when not, and\n"
                "                  exit\n";
  text +=
      "\n"
      "The settings are kept in QUELVARO.INI in the working directory. The panel needs a\n"
      "display: a desktop with X, or a Qt platform named in QT_QPA_PLATFORM; --check and\n"
      "--journal need none. Every check and every test of the panel is kept in\n"
      "$XDG_STATE_HOME/quandelscope/journal.jsonl (~/.local/state/... without it).\n"
      "\n"
      "Exit status: 0 after the panel was closed, 1 when it did not start (no display, a\n"
      "sibling program busy with the box, or another copy starting up) or lost its display,\n"
      "2 for an unknown argument, 4 after --ports when the configured base is not ready,\n"
      "128 + N after signal N.\n"
      "With --check: 0 every test passed, 1 a fault was found, 3 no programmer answered,\n"
      "4 the port cannot be used now (refused, claimed by another program, or a sibling\n"
      "busy with the box), 128 + N after signal N (the programmer switched off first).\n";
  return text;
}

std::string VersionText(Program program) {
  // The caption's own steps: the version block of the program file, shortened.
  std::string text = std::string(kProgramTitle) + " " + ProgramVersionCaption(kVersionFileName);
  if (program == Program::kSimulation) text += " (simulation)";
  return text + "\n";
}

// Gives one line for standard error in two forms: with a reason, the option and what it lacks;
// without one, the argument in quotes as unknown.
std::string RefusalText(Program program, std::string_view argument, std::string_view why) {
  std::string shown;
  for (const char c : argument) {
    // As a signed char, a byte from 0x80 up would be negative and pass for a control character.
    // The cast keeps such bytes out of the escape, so names in UTF-8 are shown as typed.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      // Four characters and the terminator. A newline in the argument is shown as \x0A, which
      // keeps the message on one line and leaves the terminal undisturbed.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  if (!why.empty())
    return std::string(ProgramName(program)) + ": " + shown + " " + std::string(why) +
           " (try --help)\n";
  return std::string(ProgramName(program)) + ": unknown argument '" + shown + "' (try --help)\n";
}

// Leaves the printing to the caller: the report comes back in text and the result as the exit
// status. The simulation answers at once, without reading settings or looking at the machine.
int AnswerPorts(Program program, std::string& text) {
  if (program == Program::kSimulation) {
    text =
        "quandelscope-sim needs no printer port: its programmer box is simulated, at whatever\n"
        "base the settings name. For a real box on this machine: quandelscope --ports\n";
    return 0;
  }
  // The configured base, as the program would start with it (a message about the file goes to
  // standard error).
  LoadSettings();
  const auto base = static_cast<std::uint16_t>(Settings.PortAdress);
  const char* root = std::getenv(kMachineRootVariable);
  doctor::MachineSurvey survey;
  // When the variable names a directory, the survey reads the machine from that tree instead of
  // the running system. An empty value counts as not set.
  if (root != nullptr && *root != '\0') {
    doctor::MachineTree tree(root);
    survey = doctor::SurveyMachine(tree);
  } else {
    win::RealLinuxSystem machine;
    survey = doctor::SurveyMachine(machine);
  }
  // The report and the status are made from the same survey and base, so what the user reads and
  // what a script tests describe the same state.
  text = doctor::PortsReport(survey, base);
  return doctor::Diagnose(survey, base).ready ? 0 : kExitPortNotReady;
}

// A value is the exit status with which the program should end; nullopt means that nothing was
// left to answer and the panel can start.
std::optional<int> AnswerCommandLine(int argc, char** argv, Program program,
                                     const CheckRunner& run_check) {
  // Leaves out the program name. With argc 3 the span holds two arguments; with argc 1 or 0 it is
  // empty, and for 0 the pointer is not moved past the start of argv.
  const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0),
                                               argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
  const CommandLineRequest request = ReadCommandLine(arguments);
  switch (request.action) {
    case CommandLineRequest::Action::kHelp:
      Write(stdout, HelpText(program));
      return 0;
    case CommandLineRequest::Action::kVersion:
      Write(stdout, VersionText(program));
      return 0;
    case CommandLineRequest::Action::kPorts: {
      std::string text;
      const int status = AnswerPorts(program, text);
      Write(stdout, text);
      return status;
    }
    case CommandLineRequest::Action::kRefuse:
      Write(stderr, RefusalText(program, request.refused, request.why));
      return kExitBadArgument;
    case CommandLineRequest::Action::kJournal: {
      const checks::Journal journal(checks::DefaultJournalPath(),
                                    std::string(ProgramName(program)));
      Write(stdout, "Results journal " + journal.path() + "\n" +
                        checks::JournalTable(journal.Last(request.journal_entries)));
      return 0;
    }
    case CommandLineRequest::Action::kCheck:
      // An empty runner means that this program was given no check. The option is then refused
      // with the same status as a bad argument.
      if (run_check) return run_check(request.check);
      Write(stderr, RefusalText(program, kCheckOption, "is not built into this program"));
      return kExitBadArgument;
    case CommandLineRequest::Action::kStart:
      // Only a start of the panel goes on below. The other actions have returned by now, which is
      // why they work without a display.
      break;
  }
  // Asked before the panel is created, so a missing display ends in one readable line and its own
  // exit status. An empty text means that nothing is missing.
  if (const std::string missing = win::MissingWindowSystem(); !missing.empty()) {
    Write(stderr, std::string(ProgramName(program)) + ": " + missing +
                      "; run it on a desktop with X, or name a Qt platform in QT_QPA_PLATFORM\n");
    return kExitNoDisplay;
  }
  return std::nullopt;
}
