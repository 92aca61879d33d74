#include "ui/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "host/port_doctor.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

#include "platform/framework/window_system_probe.h"
#include "ui/panel_dlg.h"
#include "ui/version_info.h"

namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kPortsOption = "--ports";
constexpr char kMachineRootVariable[] = "QUANDELSCOPE_MACHINE_ROOT";

void Write(std::FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

CommandLineRequest ReadCommandLine(std::span<const char* const> arguments) {
  CommandLineRequest request;
  for (const char* argument : arguments) {
    const std::string_view text = argument ? argument : "";
    if (text != kHelpOption && text != kVersionOption && text != kPortsOption)
      return {CommandLineRequest::Action::kRefuse, std::string(text)};
    if (request.action == CommandLineRequest::Action::kStart)
      request.action = text == kHelpOption      ? CommandLineRequest::Action::kHelp
                       : text == kVersionOption ? CommandLineRequest::Action::kVersion
                                                : CommandLineRequest::Action::kPorts;
  }
  return request;
}

std::string_view ProgramName(Program program) {
  return program == Program::kSimulation ? "quandelscope-sim" : "quandelscope";
}

std::string HelpText(Program program) {
  std::string text = "Usage: " + std::string(ProgramName(program)) + " [--help | --version]\n\n";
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
      "  --help     show this help and exit\n"
      "  --version  show the version and exit\n";
  text += program == Program::kSimulation
              ? "  --ports    say that the simulation needs no printer port, and exit\n"
              : "  --ports    show the machine's printer ports and whether the configured base is\n"
                "             ready, with the command that fixes it when not, and exit\n";
  text +=
      "\n"
      "The settings are kept in QUELVARO.INI in the working directory. The program needs a\n"
      "display: a desktop with X, or a Qt platform named in QT_QPA_PLATFORM.\n"
      "\n"
      "Exit status: 0 after the panel was closed, 1 when it did not start (no display, or a\n"
      "sibling program busy with the box) or lost its display, 2 for an unknown argument,\n"
      "4 after --ports when the configured base is not ready, 128 + N after signal N.\n";
  return text;
}

std::string VersionText(Program program) {
  // The caption's own steps: the version block of the program file, shortened.
  VersionInfo version;
  version.Open(kVersionFileName);
  std::string text = std::string(kProgramTitle) + " " + VersionCaption(version);
  if (program == Program::kSimulation) text += " (simulation)";
  return text + "\n";
}

std::string RefusalText(Program program, std::string_view argument) {
  std::string shown;
  for (const char c : argument) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return std::string(ProgramName(program)) + ": unknown argument '" + shown + "' (try --help)\n";
}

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
  if (root != nullptr && *root != '\0') {
    doctor::MachineTree tree(root);
    survey = doctor::SurveyMachine(tree);
  } else {
    win::RealLinuxSystem machine;
    survey = doctor::SurveyMachine(machine);
  }
  text = doctor::PortsReport(survey, base);
  return doctor::Diagnose(survey, base).ready ? 0 : kExitPortNotReady;
}

std::optional<int> AnswerCommandLine(int argc, char** argv, Program program) {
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
      Write(stderr, RefusalText(program, request.refused));
      return kExitBadArgument;
    case CommandLineRequest::Action::kStart:
      break;
  }
  if (const std::string missing = win::MissingWindowSystem(); !missing.empty()) {
    Write(stderr, std::string(ProgramName(program)) + ": " + missing +
                      "; run it on a desktop with X, or name a Qt platform in QT_QPA_PLATFORM\n");
    return kExitNoDisplay;
  }
  return std::nullopt;
}
