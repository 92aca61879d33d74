// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's settings file: defaults, every key, and values that cannot be used.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "sim/sim_config.h"

namespace {

// Checks how the simulator's settings file is read into a SimConfig, applied to a box and updated
// with changed faults. Each test works in a temporary directory of its own: Write puts a text
// there under the default file name, and Load writes, reads it back and collects the warnings. The
// tests then compare the settings, the exact warning text or the bytes of the file. Reading and
// saving are checked against each other, so a change to the spelling of a value has to be made on
// both sides.
class SimConfigFile : public ::testing::Test {
 protected:
  // The process number and the test's name keep tests that run side by side out of each other's
  // files.
  SimConfigFile()
      : dir_(std::filesystem::temp_directory_path() /
             ("qs-sim-config-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(dir_);
  }
  ~SimConfigFile() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& text) {
    const std::filesystem::path path = dir_ / sim::kSimConfigFile;
    // The temporary stream closes at the end of this statement, so the whole text is on disk
    // before anyone reads it. An earlier file of the same test is overwritten.
    std::ofstream(path) << text;
    return path.string();
  }

  sim::SimConfig Load(const std::string& text) {
    // Warnings of an earlier Load are dropped, so a loop over cases sees those of the current one
    // only.
    warnings_.str({});
    const std::string path = Write(text);
    return sim::LoadSimConfig(path.c_str(), warnings_);
  }

  std::filesystem::path dir_;
  std::ostringstream warnings_;
};

// A key counts only in its own section: Realtime=0 under [Other] changes nothing. The default here
// is real time, whereas a SimulatedProgrammer that was given no settings starts in instant mode.
TEST_F(SimConfigFile, MissingFileOrKeysMeanAHealthyRealTimeBox) {
  for (const char* text : {"", "[Simulator]\r\n", "[Other]\nRealtime=0\n"}) {
    SCOPED_TRACE(text);
    const sim::SimConfig c = Load(text);
    EXPECT_TRUE(c.realtime);
    EXPECT_EQ(c.port_access_ns, 1000u);
    EXPECT_EQ(c.pic_response_ns, 41000u);
    EXPECT_EQ(c.trace_file, "");
    EXPECT_EQ(c.port_base, 0x378);
    EXPECT_EQ(c.faults, sim::Faults{});
    EXPECT_EQ(warnings_.str(), "");
  }
  // No file at all is as silent as an empty one; a warning is kept for a value that is there and
  // cannot be used.
  std::ostringstream warnings;
  const sim::SimConfig c = sim::LoadSimConfig((dir_ / "absent.ini").c_str(), warnings);
  EXPECT_TRUE(c.realtime);
  EXPECT_EQ(c.faults, sim::Faults{});
  EXPECT_EQ(warnings.str(), "");
}

TEST_F(SimConfigFile, EveryKeyIsRead) {
  const sim::SimConfig c = Load(
      "[Simulator]\r\n"
      "Realtime=0\r\n"
      "PortAccessNs=500\r\n"
      "PicResponseNs=20000\r\n"
      "Trace=trace.txt\r\n"
      "PortBase=278\r\n"
      "[Faults]\r\n"
      "NoAnswer=0x00\r\n"
      "PicNeverIdle=1\r\n"
      "Lower8255Dead=1\r\n"
      "Upper8255Dead=1\r\n"
      "DataStuckLow=0x81\r\n"
      "DataStuckHigh=12\r\n"
      "DataSwap=0,1\r\n"
      "SlowPicNs=2000000\r\n"
      "ChipInSocket=0xFF\r\n");
  EXPECT_FALSE(c.realtime);
  EXPECT_EQ(c.port_access_ns, 500u);
  EXPECT_EQ(c.pic_response_ns, 20000u);
  EXPECT_EQ(c.trace_file, "trace.txt");
  // PortBase is hexadecimal even without 0x, so 278 means 0x278. The fault masks need the prefix:
  // DataStuckHigh=12 below is twelve, not 0x12.
  EXPECT_EQ(c.port_base, 0x278);
  sim::Faults f;
  f.no_answer = 0x00;
  f.pic_never_idle = true;
  f.lower_8255_dead = true;
  f.upper_8255_dead = true;
  f.data_stuck_low = 0x81;
  f.data_stuck_high = 12;
  f.data_swap = std::pair<std::uint8_t, std::uint8_t>{0, 1};
  f.slow_pic_ns = 2000000;
  f.chip_in_socket = 0xFF;
  // Comparing the whole struct also catches a fault that was set without being asked for.
  EXPECT_EQ(c.faults, f);
  EXPECT_EQ(warnings_.str(), "");
}

TEST_F(SimConfigFile, ValuesAreReadInTheirUsualSpellings) {
  struct Case {
    const char* text;
    std::function<bool(const sim::SimConfig&)> holds;
  };
  // Section names, key names and "off" are taken in either case, and blanks around the equals sign
  // or the comma do not matter. ChipInSocket=0 is not "off": it is a chip whose bytes read 0x00.
  // PicResponseNs may be 0, unlike PortAccessNs, which the next test shows refused.
  const Case cases[] = {
      {"[Simulator]\nPortBase=0x3BC\n", [](auto& c) { return c.port_base == 0x3BC; }},
      {"[Simulator]\nPortBase=3bc\n", [](auto& c) { return c.port_base == 0x3BC; }},
      {"[simulator]\nrealtime = 0\n", [](auto& c) { return !c.realtime; }},
      {"[Faults]\nNoAnswer=0xff\n", [](auto& c) { return c.faults.no_answer == 0xFF; }},
      {"[Faults]\nNoAnswer=255\n", [](auto& c) { return c.faults.no_answer == 0xFF; }},
      {"[Faults]\nNoAnswer=OFF\n", [](auto& c) { return !c.faults.no_answer; }},
      {"[Faults]\nDataStuckLow=0X10\n", [](auto& c) { return c.faults.data_stuck_low == 0x10; }},
      {"[Faults]\nDataSwap= 7 , 2 \n",
       [](auto& c) {
         return c.faults.data_swap == std::pair<std::uint8_t, std::uint8_t>{7, 2};
       }},
      {"[Faults]\nDataSwap=off\n", [](auto& c) { return !c.faults.data_swap; }},
      {"[Faults]\nChipInSocket=0\n", [](auto& c) { return c.faults.chip_in_socket == 0; }},
      {"[Simulator]\nPicResponseNs=0\n", [](auto& c) { return c.pic_response_ns == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(c.holds(Load(c.text)));
    EXPECT_EQ(warnings_.str(), "");
  }
}

// A bad value costs only its own key: the default takes its place and loading goes on. No number
// is cut to fit, so 256 or 0x100 for a byte is refused rather than wrapped to 0, as is a count too
// long for 64 bits.
TEST_F(SimConfigFile, UnusableValuesFallBackToTheHealthyDefaultAndSaySo) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Pairs of data lines must be two different numbers from 0 to 7. The middle number of
  // DataIntermittent is stored times 10,000, so 0.00001 would be a tenth of the smallest step and
  // is refused like 0; 101 lies above the limit.
  const Case cases[] = {
      {"Simulator", "Realtime", "yes"},
      {"Simulator", "Realtime", "2"},
      {"Simulator", "PortAccessNs", "0"},
      {"Simulator", "PortAccessNs", "-5"},
      {"Simulator", "PortAccessNs", "1000000000"},
      {"Simulator", "PicResponseNs", "1e6"},
      {"Simulator", "PortBase", "0x10000"},
      {"Simulator", "PortBase", "lpt1"},
      {"Faults", "NoAnswer", "on"},
      {"Faults", "NoAnswer", "0x100"},
      {"Faults", "PicNeverIdle", "true"},
      {"Faults", "Lower8255Dead", "-1"},
      {"Faults", "Upper8255Dead", "01x"},
      {"Faults", "DataStuckLow", "0xZZ"},
      {"Faults", "DataStuckLow", "256"},
      {"Faults", "DataStuckHigh", "0x"},
      {"Faults", "DataSwap", "0,8"},
      {"Faults", "DataSwap", "3,3"},
      {"Faults", "DataSwap", "1"},
      {"Faults", "DataSwap", "a,b"},
      {"Faults", "DataSwap", "-1,2"},
      {"Faults", "SlowPicNs", "99999999999999999999999"},
      {"Faults", "ChipInSocket", "0x1FF"},
      {"Faults", "CableStatusStuckLow", "0x04"},  // status bit 2 is no line of the link
      {"Faults", "CableControlOpen", "0x10"},
      {"Faults", "CableDataOpen", "0x100"},
      {"Faults", "DataBridge", "3,3"},
      {"Faults", "DataIntermittent", "8,1"},
      {"Faults", "DataIntermittent", "3"},
      {"Faults", "DataIntermittent", "3,0"},
      {"Faults", "DataIntermittent", "3,101"},
      {"Faults", "DataIntermittent", "3,0.00001"},
      {"Faults", "DataIntermittent", "3,1,x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << "=" << c.value);
    const sim::SimConfig config =
        Load(std::string("[") + c.section + "]\n" + c.key + "=" + c.value + "\n");
    const sim::SimConfig healthy;
    EXPECT_EQ(config.realtime, healthy.realtime);
    EXPECT_EQ(config.port_access_ns, healthy.port_access_ns);
    EXPECT_EQ(config.pic_response_ns, healthy.pic_response_ns);
    EXPECT_EQ(config.port_base, healthy.port_base);
    EXPECT_EQ(config.faults, healthy.faults);
    const std::string said = warnings_.str();
    // The warning quotes the key and value as they stand in the file, so the user can find the
    // line.
    EXPECT_NE(said.find(std::string(c.key) + "=" + c.value), std::string::npos) << said;
    // One line end means one warning: a bad value is not reported twice, and no other key
    // complains.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

// The file is read once and every key taken from that reading: all of them at once, usable and
// unusable side by side, each as it reads alone.
TEST_F(SimConfigFile, EveryKeyOfOneFileIsTakenAsItReadsAlone) {
  // Usable and unusable keys alternate, so a reader that stopped at the first bad value, or
  // carried it over into the next key, would be caught.
  const sim::SimConfig c = Load(
      "[Simulator]\r\nRealtime=0\r\nPortAccessNs=0\r\nPicResponseNs=7\r\nTrace=t.txt\r\n"
      "PortBase=lpt1\r\n"
      "[Faults]\r\nNoAnswer=0x00\r\nPicNeverIdle=true\r\nLower8255Dead=1\r\nUpper8255Dead=0\r\n"
      "DataStuckLow=0x81\r\nDataStuckHigh=256\r\nDataSwap=2,6\r\nSlowPicNs=x\r\n"
      "ChipInSocket=0x3C\r\nCableDataOpen=0x01\r\nCableDataStuckLow=0x100\r\n"
      "CableDataStuckHigh=0x02\r\nCableStatusOpen=0x80\r\nCableStatusStuckLow=0x04\r\n"
      "CableStatusStuckHigh=0x08\r\nCableControlOpen=0x01\r\nCableControlStuckLow=0x10\r\n"
      "CableControlStuckHigh=0x04\r\nDataBridge=3,3\r\nDataIntermittent=4,1,9\r\n");
  EXPECT_FALSE(c.realtime);
  EXPECT_EQ(c.port_access_ns, 1000u);
  EXPECT_EQ(c.pic_response_ns, 7u);
  EXPECT_EQ(c.trace_file, "t.txt");
  EXPECT_EQ(c.port_base, 0x378);
  // Only the usable faults are set here; each refused one has to stay at its default.
  sim::Faults f;
  f.no_answer = 0x00;
  f.lower_8255_dead = true;
  f.data_stuck_low = 0x81;
  f.data_swap = std::pair<std::uint8_t, std::uint8_t>{2, 6};
  f.chip_in_socket = 0x3C;
  // The order is open, stuck low, stuck high. The middle mask is 0 in all three groups because the
  // file's stuck-low values do not fit their ports.
  f.cable_data = {0x01, 0x00, 0x02};
  f.cable_status = {0x80, 0x00, 0x08};
  f.cable_control = {0x01, 0x00, 0x04};
  // The 1 of "4,1,9" becomes 10'000; 4 is the data line and 9 the seed.
  f.data_intermittent = sim::Intermittent{4, 10'000, 9};
  EXPECT_EQ(c.faults, f);
  // One line for each unusable value, in the order of the keys.
  const std::string at = (dir_ / sim::kSimConfigFile).string() + ": ";
  // Each default is named in the spelling the file uses for that key: 378 without 0x for the port
  // base, "off" for a pair of lines. The text is compared whole, so wording and order are both
  // fixed here.
  EXPECT_EQ(warnings_.str(),
            at + "[Simulator] PortAccessNs=0 cannot be used; 1000 instead\n" + at +
                "[Simulator] PortBase=lpt1 cannot be used; 378 instead\n" + at +
                "[Faults] PicNeverIdle=true cannot be used; 0 instead\n" + at +
                "[Faults] DataStuckHigh=256 cannot be used; 0 instead\n" + at +
                "[Faults] SlowPicNs=x cannot be used; 0 instead\n" + at +
                "[Faults] CableDataStuckLow=0x100 cannot be used; 0 instead\n" + at +
                "[Faults] CableStatusStuckLow=0x04 cannot be used; 0 instead\n" + at +
                "[Faults] CableControlStuckLow=0x10 cannot be used; 0 instead\n" + at +
                "[Faults] DataBridge=3,3 cannot be used; off instead\n");
}

// What the profile functions make of a file is what the simulator takes.
TEST_F(SimConfigFile, KeysAreReadByTheRulesOfTheProfileFunctions) {
  using namespace std::string_literals;
  struct Case {
    const char* what;
    // A std::string, not a char pointer, because one case has a NUL in the middle: its s literal
    // keeps the full length, where a pointer would end the text at the NUL.
    std::string text;
    std::function<bool(const sim::SimConfig&)> holds;
  };
  const Case cases[] = {
      {"quotes dropped", "[Simulator]\nTrace=\"my trace.txt\"\n",
       [](auto& c) { return c.trace_file == "my trace.txt"; }},
      {"blanks in quotes are no value", "[Simulator]\nTrace=' '\nRealtime=\" \"\n",
       [](auto& c) { return c.trace_file.empty() && c.realtime; }},
      {"a blank value is a missing one", "[Faults]\nDataStuckLow= \t\n",
       [](auto& c) { return c.faults.data_stuck_low == 0; }},
      {"a NUL ends the value", "[Faults]\nDataStuckLow=0x12\0junk\n"s,
       [](auto& c) { return c.faults.data_stuck_low == 0x12; }},
      {"the first of two keys", "[Faults]\nDataStuckLow=1\ndatastucklow=2\n",
       [](auto& c) { return c.faults.data_stuck_low == 1; }},
      {"a later section of the same name is not seen",
       "[Faults]\nDataStuckLow=1\n[faults]\nDataStuckHigh=2\n",
       [](auto& c) { return c.faults.data_stuck_low == 1 && c.faults.data_stuck_high == 0; }},
      {"a byte-order mark and lone CRs", "\xEF\xBB\xBF[Simulator]\rRealtime=0\rPortBase=278\r",
       [](auto& c) { return !c.realtime && c.port_base == 0x278; }},
      {"a key above every section is none", "Realtime=0\n[Simulator]\n",
       [](auto& c) { return c.realtime; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.holds(Load(c.text)));
    EXPECT_EQ(warnings_.str(), "");
  }

  // A directory under the file's name reads as no file: the defaults, without a word.
  const std::filesystem::path directory = dir_ / "directory.ini";
  // Not the same as an absent file: on Linux a directory can be opened for reading and fails only
  // at the first read.
  std::filesystem::create_directory(directory);
  std::ostringstream warnings;
  const sim::SimConfig c = sim::LoadSimConfig(directory.c_str(), warnings);
  EXPECT_TRUE(c.realtime);
  EXPECT_EQ(c.port_base, 0x378);
  EXPECT_EQ(c.faults, sim::Faults{});
  EXPECT_EQ(warnings.str(), "");
}

TEST_F(SimConfigFile, DefaultFileIsTheOneInTheWorkingDirectory) {
  Write("[Faults]\nDataStuckLow=1\n");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  std::ostringstream warnings;
  const sim::SimConfig c = sim::LoadSimConfig();
  // The working directory belongs to the whole process, so it is put back before the check and
  // before the fixture deletes the directory it points to.
  std::filesystem::current_path(previous);
  EXPECT_EQ(c.faults.data_stuck_low, 0x01);
}

TEST_F(SimConfigFile, ApplySetsTheBoxUpAndStartsItsTraceWithTheFaults) {
  const std::string trace = (dir_ / "trace.txt").string();
  const sim::SimConfig c = Load(
      "[Simulator]\nRealtime=0\nPortAccessNs=2000\nPicResponseNs=8000\n"
      "PortBase=278\nTrace=" +
      trace + "\n[Faults]\nDataStuckLow=0x01\n");
  sim::SimulatedProgrammer box;
  // A box starts in instant mode, so without this line Realtime=0 would look applied even if it
  // were ignored.
  box.SetRealtime(true);
  std::ostringstream warnings;
  sim::ApplySimConfig(c, box, warnings);
  EXPECT_EQ(warnings.str(), "");
  EXPECT_FALSE(box.realtime());
  EXPECT_EQ(box.port_access_ns(), 2000u);
  EXPECT_EQ(box.pic_response_ns(), 8000u);
  EXPECT_EQ(box.port_base(), 0x278);
  EXPECT_EQ(box.faults().data_stuck_low, 0x01);
  // The box still holds the trace file open, and lines not yet flushed would be missing from the
  // read below.
  box.FlushTraceFile();
  std::ifstream in(trace);
  std::string line;
  std::getline(in, line);
  // The fault stands at time 0, ahead of any transfer, so a trace tells from its first line which
  // box it was taken from.
  EXPECT_EQ(line, "0 fault DataStuckLow 0x01");
}

TEST_F(SimConfigFile, TraceFileThatCannotBeOpenedIsReportedAndTheBoxRunsWithoutIt) {
  sim::SimConfig c;
  c.realtime = false;
  // The directory "missing" is never created, and opening a file for writing does not create its
  // parents, so the open has to fail.
  c.trace_file = (dir_ / "missing" / "trace.txt").string();
  sim::SimulatedProgrammer box;
  std::ostringstream warnings;
  sim::ApplySimConfig(c, box, warnings);
  EXPECT_NE(warnings.str().find(c.trace_file), std::string::npos);
  // The status port, one above the base, still answers as an idle box does.
  EXPECT_EQ(box.In(box.port_base() + 1), 0x00);
}

TEST_F(SimConfigFile, ALongTracePathIsTakenWhole) {
  // Far beyond any fixed buffer of the reader: 6 directories of 120 characters.
  std::filesystem::path long_dir = dir_;
  // Each name stays below the usual limit of 255 characters; only the whole path is long. Six
  // names with their separators are 726 characters, and "/trace.txt" brings that to 736 before the
  // temporary directory is counted.
  for (int i = 0; i < 6; ++i) long_dir /= std::string(120, static_cast<char>('a' + i));
  std::filesystem::create_directories(long_dir);
  const std::string trace = (long_dir / "trace.txt").string();
  ASSERT_GT(trace.size(), 720u);

  const sim::SimConfig c = Load("[Simulator]\nRealtime=0\nTrace=" + trace + "\n");
  EXPECT_EQ(c.trace_file, trace);
  sim::SimulatedProgrammer box;
  std::ostringstream warnings;
  sim::ApplySimConfig(c, box, warnings);
  EXPECT_EQ(warnings.str(), "");
  // The settings hold no fault, so one is set here to give the trace a line; closing the file then
  // puts it on disk, where its size can be checked.
  box.SetNoAnswer(0x00);
  box.CloseTraceFile();
  EXPECT_TRUE(std::filesystem::exists(trace));
  EXPECT_GT(std::filesystem::file_size(trace), 0u);
}

}  // namespace

namespace {

// The documented file, as a user keeps it: comments, other keys, CRLF line ends.
constexpr char kDocumentedFile[] =
    "[Simulator]\r\n"
    "; 1 keeps wall-clock pace, 0 runs instantly\r\n"
    "Realtime=0\r\n"
    "PortBase=378\r\n"
    "\r\n"
    "[Faults]\r\n"
    "; switched in the window\r\n"
    "NoAnswer=off\r\n"
    "PicNeverIdle=0\r\n"
    "DataStuckLow=0\r\n"
    "DataSwap=off\r\n";

TEST_F(SimConfigFile, SavedFaultsAreReadBackAndOnlyTheirLinesChange) {
  const std::string path = Write(kDocumentedFile);
  sim::Faults every;
  every.no_answer = 0xFF;
  every.pic_never_idle = true;
  every.lower_8255_dead = true;
  every.upper_8255_dead = true;
  every.data_stuck_low = 0x01;
  every.data_stuck_high = 0x80;
  every.data_swap = std::pair<std::uint8_t, std::uint8_t>{2, 5};
  every.slow_pic_ns = 250000;
  every.chip_in_socket = 0x3C;
  // Takes the state before and the state after, and writes the keys in which they differ. The file
  // already has some of these keys, and the others have to be added.
  ASSERT_TRUE(sim::SaveFaultChanges(sim::Faults{}, every, path.c_str()));
  std::ostringstream warnings;
  EXPECT_EQ(sim::LoadSimConfig(path.c_str(), warnings).faults, every);
  EXPECT_EQ(warnings.str(), "");

  // Read in binary, so that the CRLF line ends are compared byte for byte.
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Keys already there change on their own line and keep their place among the comments. Missing
  // ones follow at the end of the section, with the line end the file uses. Masks are written as
  // two hex digits, flags as 1 and SlowPicNs as a plain decimal.
  EXPECT_EQ(text,
            "[Simulator]\r\n"
            "; 1 keeps wall-clock pace, 0 runs instantly\r\n"
            "Realtime=0\r\n"
            "PortBase=378\r\n"
            "\r\n"
            "[Faults]\r\n"
            "; switched in the window\r\n"
            "NoAnswer=0xFF\r\n"
            "PicNeverIdle=1\r\n"
            "DataStuckLow=0x01\r\n"
            "DataSwap=2,5\r\n"
            "Lower8255Dead=1\r\n"
            "Upper8255Dead=1\r\n"
            "DataStuckHigh=0x80\r\n"
            "SlowPicNs=250000\r\n"
            "ChipInSocket=0x3C\r\n");

  // Switched back, the file is the one the user wrote, plus the keys that were added.
  ASSERT_TRUE(sim::SaveFaultChanges(every, sim::Faults{}, path.c_str()));
  std::ifstream again(path, std::ios::binary);
  const std::string back((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  // Only the front part is compared, since the five added keys stay behind it with their healthy
  // values. Those healthy values must be spelled as in the user's file, "off" and a bare 0 rather
  // than 0x00, or the texts would differ.
  EXPECT_EQ(back.substr(0, std::string(kDocumentedFile).size()), kDocumentedFile);
  EXPECT_EQ(sim::LoadSimConfig(path.c_str(), warnings).faults, sim::Faults{});
}

TEST_F(SimConfigFile, CableFaultsAreReadAndWrittenInTheirOwnKeys) {
  const sim::SimConfig c = Load(
      "[Faults]\nCableDataOpen=0x01\nCableDataStuckLow=0x80\nCableDataStuckHigh=2\n"
      "CableStatusOpen=0x80\nCableStatusStuckLow=0x20\nCableStatusStuckHigh=0x48\n"
      "CableControlOpen=0x01\nCableControlStuckLow=0x02\nCableControlStuckHigh=0x0C\n"
      "DataBridge=3, 4\nDataIntermittent=5,0.25,77\n");
  EXPECT_EQ(warnings_.str(), "");
  sim::Faults f;
  // As in the struct: open, stuck low, stuck high. The file gives them partly in hex and partly in
  // decimal.
  f.cable_data = {0x01, 0x80, 0x02};
  f.cable_status = {0x80, 0x20, 0x48};
  f.cable_control = {0x01, 0x02, 0x0C};
  f.data_bridge = std::pair<std::uint8_t, std::uint8_t>{3, 4};
  // 0.25 * 10,000 is 2'500, so fractions survive as whole numbers.
  f.data_intermittent = sim::Intermittent{5, 2'500, 77};
  EXPECT_EQ(c.faults, f);
  // Without a seed the generator starts from 1.
  EXPECT_EQ(Load("[Faults]\nDataIntermittent=2,20\n").faults.data_intermittent,
            (sim::Intermittent{2, 200'000, 1}));

  // An empty file has no [Faults] section either, so saving has to create it before the keys can
  // be found again.
  const std::string path = Write("");
  ASSERT_TRUE(sim::SaveFaultChanges(sim::Faults{}, f, path.c_str()));
  std::ostringstream warnings;
  // The full round trip: the fraction, the seed and the pair must be written in a form the reader
  // turns back into the same numbers.
  EXPECT_EQ(sim::LoadSimConfig(path.c_str(), warnings).faults, f);
  EXPECT_EQ(warnings.str(), "");
}

// What counts is the difference between the two states, not what the file says. NoAnswer is the
// same in both, so its line keeps the user's blanks and capitals although saving would spell it
// otherwise.
TEST_F(SimConfigFile, OnlyChangedFaultsAreWritten) {
  const std::string path = Write("[Faults]\nNoAnswer = OFF\n");
  sim::Faults before;
  sim::Faults after;
  after.data_stuck_low = 0x01;
  ASSERT_TRUE(sim::SaveFaultChanges(before, after, path.c_str()));
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // This file ends its lines with LF alone, and the added line does the same.
  EXPECT_EQ(text, "[Faults]\nNoAnswer = OFF\nDataStuckLow=0x01\n");
}

}  // namespace
