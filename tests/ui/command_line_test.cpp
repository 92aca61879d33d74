// SPDX-License-Identifier: GPL-3.0-or-later
// The programs' command line: which request a list of arguments makes, and the texts that
// answer it. The built programs are run with these arguments by tests/programs/.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/command_line.h"

namespace {

using Action = CommandLineRequest::Action;

struct ArgumentsCase {
  std::vector<const char*> arguments;
  Action action;
  std::string refused;
};

class CommandLineArguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(CommandLineArguments, MakeTheirRequest) {
  const CommandLineRequest request = ReadCommandLine(GetParam().arguments);
  EXPECT_EQ(request.action, GetParam().action);
  EXPECT_EQ(request.refused, GetParam().refused);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineArguments,
    ::testing::Values(
        ArgumentsCase{{}, Action::kStart, ""}, ArgumentsCase{{"--help"}, Action::kHelp, ""},
        ArgumentsCase{{"--version"}, Action::kVersion, ""},
        // The first of the two decides.
        ArgumentsCase{{"--version", "--help"}, Action::kVersion, ""},
        ArgumentsCase{{"--help", "--help"}, Action::kHelp, ""},
        ArgumentsCase{{"--ports"}, Action::kPorts, ""},
        ArgumentsCase{{"--ports", "--help"}, Action::kPorts, ""},
        ArgumentsCase{{"--ports", "--bogus"}, Action::kRefuse, "--bogus"},
        // A mistyped argument is refused wherever it stands, so it never starts anything.
        ArgumentsCase{{"--help", "--bogus"}, Action::kRefuse, "--bogus"},
        ArgumentsCase{{"-h"}, Action::kRefuse, "-h"},
        ArgumentsCase{{"--help=all"}, Action::kRefuse, "--help=all"},
        ArgumentsCase{{"--"}, Action::kRefuse, "--"},
        // Qt's own options are no way around the refusal either.
        ArgumentsCase{{"-platform", "offscreen"}, Action::kRefuse, "-platform"},
        ArgumentsCase{{"QUELVARO.INI"}, Action::kRefuse, "QUELVARO.INI"},
        ArgumentsCase{{""}, Action::kRefuse, ""}));

TEST(CommandLineTexts, TheRefusalIsOneLineWhateverTheArgumentHolds) {
  EXPECT_EQ(RefusalText(Program::kSimulation, "--bogus"),
            "quandelscope-sim: unknown argument '--bogus' (try --help)\n");
  const std::string line = RefusalText(Program::kHardware, "a\nb\rc\x1b");
  EXPECT_EQ(line, "quandelscope: unknown argument 'a\\x0Ab\\x0Dc\\x1B' (try --help)\n");
}

TEST(CommandLineTexts, HelpNamesTheProgramItsOptionsAndItsFiles) {
  for (const Program program : {Program::kHardware, Program::kSimulation}) {
    const std::string help = HelpText(program);
    EXPECT_EQ(
        help.rfind("Usage: " + std::string(ProgramName(program)) + " [--help | --version]\n", 0),
        0u);
    for (const char* word : {"--help", "--version", "--ports", "QUELVARO.INI", "QT_QPA_PLATFORM"})
      EXPECT_NE(help.find(word), std::string::npos) << word;
    EXPECT_EQ(help.back(), '\n');
  }
  EXPECT_NE(HelpText(Program::kSimulation).find("quandelscope-sim.ini"), std::string::npos);
  EXPECT_NE(HelpText(Program::kHardware).find("/dev/parport"), std::string::npos);
}

}  // namespace
