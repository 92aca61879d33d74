// SPDX-License-Identifier: GPL-3.0-or-later
// The trace: its line format, the in-memory switch and the trace file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim/sim_config.h"
#include "sim_fixture.h"

namespace {

using SimTrace = SimTest;

TEST(SimTraceFormat, OneLinePerEventFieldsSeparatedBySingleSpaces) {
  using sim::TraceKind;
  struct Case {
    sim::TraceEvent event;
    const char* line;
  };
  const auto event = [](std::uint64_t t, TraceKind kind, std::string_view name, int number,
                        int value, std::string text = {}) {
    sim::TraceEvent e;
    e.time_ns = t;
    e.kind = kind;
    e.name = name;
    e.number = number;
    e.value = value;
    e.text = std::move(text);
    return e;
  };
  const Case cases[] = {
      {event(84000, TraceKind::kReg, {}, 10, 0xA5), "84000 reg 10 0xA5"},
      {event(0, TraceKind::kReg, {}, 4, 0x0a), "0 reg 4 0x0A"},
      {event(18446744073709551615u, TraceKind::kReg, {}, 14, 0x80),
       "18446744073709551615 reg 14 0x80"},
      {event(5, TraceKind::kLine, "A19", 0, 1), "5 line A19 1"},
      {event(5, TraceKind::kLine, "OE", 0, 0), "5 line OE 0"},
      {event(7, TraceKind::kRelay, "VCC", 32, 1), "7 relay VCC 32 on"},
      {event(7, TraceKind::kRelay, "VPP", 1, 0), "7 relay VPP 1 off"},
      {event(9, TraceKind::kSupply, "VCC", 0, 850), "9 supply VCC 8.50"},
      {event(9, TraceKind::kSupply, "VPP", 0, 2100), "9 supply VPP 21.00"},
      {event(9, TraceKind::kSupply, "VPP", 0, 0), "9 supply VPP 0.00"},
      {event(11, TraceKind::kFault, "DataSwap", 0, 0, "0,1"), "11 fault DataSwap 0,1"},
  };
  for (const Case& c : cases) EXPECT_EQ(sim::FormatTraceLine(c.event), c.line);
}

TEST_F(SimTrace, SearchLikeStartShowsTransfersAndLinesInSocketOrder) {
  StartChips();
  ASSERT_TRUE(Transfer(reg::kLowAddress, 0x03).finished);
  ASSERT_TRUE(Transfer(reg::kVppRelays, reg::kVccPin32 | reg::kVppPin1).finished);
  EXPECT_EQ(box.TraceLines(), (std::vector<std::string>{
                                  "84000 reg 12 0x80", "169000 reg 14 0x80", "254000 reg 6 0x03",
                                  "254000 line A1 1", "254000 line A0 1", "339000 reg 8 0x81",
                                  "339000 relay VCC 32 on", "339000 relay VPP 1 on"}));
}

TEST_F(SimTrace, MemoryTraceCanBeSwitchedOffWithoutChangingTheBox) {
  box.SetMemoryTrace(false);
  StartChips();
  ASSERT_TRUE(Transfer(reg::kData, 0xFF).finished);
  box.SetDataStuckLow(0x01);
  EXPECT_TRUE(box.Trace().empty());
  EXPECT_EQ(box.DataBus(), 0xFE);
  EXPECT_EQ(box.CompletedTransfers(), 3u);

  box.SetMemoryTrace(true);
  box.SetDataStuckLow(0x00);
  EXPECT_EQ(box.TraceLines().size(), 2u);  // the fault and line D0 coming back
  box.ClearTrace();
  EXPECT_TRUE(box.Trace().empty());
}

class SimTraceFile : public SimTest {
 protected:
  SimTraceFile()
      : path_(std::filesystem::temp_directory_path() /
              ("qs-sim-trace-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt")) {
    std::filesystem::remove(path_);
  }
  ~SimTraceFile() override { std::filesystem::remove(path_); }

  std::vector<std::string> FileLines() const {
    std::ifstream in(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::filesystem::path path_;
};

TEST_F(SimTraceFile, AppendsTheSameLinesAsTheMemoryTrace) {
  {
    std::ofstream earlier(path_);
    earlier << "earlier run\n";
  }
  ASSERT_TRUE(box.OpenTraceFile(path_.string()));
  StartChips();
  ASSERT_TRUE(Transfer(reg::kData, 0x5A).finished);
  box.SetNoAnswer(0xFF);
  box.FlushTraceFile();

  std::vector<std::string> expected{"earlier run"};
  for (const std::string& line : box.TraceLines()) expected.push_back(line);
  EXPECT_EQ(FileLines(), expected);
}

TEST_F(SimTraceFile, WritesWithTheMemoryTraceOffAndFlushesEachLineInRealTime) {
  box.SetMemoryTrace(false);
  box.SetRealtime(true);
  ASSERT_TRUE(box.OpenTraceFile(path_.string()));
  ASSERT_TRUE(Transfer(reg::kLower8255Control, reg::k8255AllOutputs).finished);
  EXPECT_EQ(FileLines(), std::vector<std::string>{"84000 reg 12 0x80"});  // no flush asked for
  box.CloseTraceFile();
  ASSERT_TRUE(Transfer(reg::kUpper8255Control, reg::k8255AllOutputs).finished);
  EXPECT_EQ(FileLines().size(), 1u);
}

TEST_F(SimTraceFile, UnwritablePathIsRefusedWithItsReason) {
  EXPECT_FALSE(box.OpenTraceFile((path_ / "no" / "such" / "dir.txt").string()));
  EXPECT_EQ(box.TraceOpenError(), "No such file or directory");
  EXPECT_TRUE(Transfer(reg::kData, 0).finished);  // and the box runs on
}

// Two simulators in one directory: the second is refused the file the first writes, so one
// file never gets two clocks' time stamps. Locks of separate opens exclude each other as those
// of separate processes do.
TEST_F(SimTraceFile, AFileInUseByAnotherSimulatorIsRefusedUntilItIsLetGo) {
  ASSERT_TRUE(box.OpenTraceFile(path_.string()));
  sim::SimulatedProgrammer second;
  EXPECT_FALSE(second.OpenTraceFile(path_.string()));
  EXPECT_EQ(second.TraceOpenError(), "in use by another simulator");
  sim::SimConfig config;
  config.trace_file = path_.string();
  std::ostringstream warnings;
  sim::ApplySimConfig(config, second, warnings);
  EXPECT_EQ(warnings.str(), "Trace file " + path_.string() +
                                " cannot be opened (in use by another simulator); no trace is "
                                "written\n");
  box.CloseTraceFile();
  EXPECT_TRUE(second.OpenTraceFile(path_.string()));
}

// A FIFO would hang the open or the first write, /dev/full would swallow every line, a
// directory cannot hold lines: each is refused at once and nothing reaches it.
TEST_F(SimTraceFile, OnlyARegularFileIsTakenAndTheOpenNeverWaits) {
  const std::filesystem::path dir = path_.string() + ".d";
  std::filesystem::create_directories(dir);
  const std::filesystem::path fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A reader on the FIFO, so that an open for writing would succeed if it were tried.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::filesystem::create_symlink("/dev/full", dir / "full-link");

  for (const std::filesystem::path& odd :
       {fifo, std::filesystem::path("/dev/full"), dir / "full-link", dir}) {
    sim::TraceFile trace;
    EXPECT_FALSE(trace.Open(odd.string())) << odd;
    EXPECT_FALSE(trace.is_open()) << odd;
  }
  char byte = 0;
  EXPECT_LE(::read(reader, &byte, 1), 0) << "something was written into the FIFO";
  ::close(reader);
  std::filesystem::remove_all(dir);
}

TEST_F(SimTraceFile, TheFirstFailedWriteIsReportedOnceAndTheBoxRunsOn) {
  std::ostringstream errors;
  sim::TraceFile trace(errors);
  ASSERT_TRUE(trace.Open(path_.string()));
  {
    // A file may not grow beyond 100 bytes, as on a full disk; the signal that the limit would
    // send is ignored by the trace file itself.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    limit.rlim_cur = 100;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::string line = "123456789 reg 10 0xA5\n";
    for (int i = 0; i < 20; ++i) trace.Append(line.data(), line.size());
    trace.Flush();
    trace.Append(line.data(), line.size());
    trace.Flush();
    trace.Close();
    ::setrlimit(RLIMIT_FSIZE, &previous);
  }
  const std::string report = errors.str();
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
  EXPECT_NE(report.find(path_.string()), std::string::npos) << report;
  EXPECT_NE(report.find("File too large"), std::string::npos) << report;
  EXPECT_LE(std::filesystem::file_size(path_), 100u);
}

}  // namespace
