// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "link/link.h"
#include "platform/win/profile.h"
#include "recording_message_boxes.h"
#include "scratch_directory.h"
#include "settings/settings.h"

namespace {

using namespace std::string_literals;

// Exercises loading and saving the settings file: which values a load accepts or replaces, which
// bytes a save leaves, and what remains when a save fails or is killed. The fixture tests work on
// a file in a scratch directory and record message boxes instead of showing them. They usually put
// a file in place, load it into the global Settings, change fields, save, and then compare the
// bytes or load again. A load also fixes SettingsPath, where the later save goes, so tests load
// before they save.
const std::string kBadPortText =
    "Portadresse in\n'QUELVARO.INI'\nkann nicht stimmen!!\n\nNehme Standardwert von 0x378.";
// Event lists are compared whole, so a beep before this box, or a second box, fails the comparison
// as well.
const MessageEvent kBadPortBox{MessageEvent::kBox, kBadPortText,
                               win::MB_OK | win::MB_ICONINFORMATION};

using Change = void (*)(SettingsRecord&);

// Lets a case name only the fields that differ from kDefaultSettings, which is copied and stays as
// it is. A null `change` gives the plain defaults.
SettingsRecord DefaultsWith(Change change) {
  SettingsRecord record = kDefaultSettings;
  if (change != nullptr) change(record);
  return record;
}

// Uses EXPECT for each field, so one run reports all fields that differ, each with the name of its
// case. A field added to the record stays unchecked until it gets a line here.
void ExpectRecord(const SettingsRecord& actual, const SettingsRecord& expected,
                  const std::string& label) {
  EXPECT_EQ(actual.PortAdress, expected.PortAdress) << label;
  EXPECT_EQ(actual.DebugNT, expected.DebugNT) << label;
  EXPECT_EQ(actual.SearchHardware, expected.SearchHardware) << label;
  EXPECT_EQ(actual.TimeOut, expected.TimeOut) << label;
  EXPECT_EQ(actual.MessageBeap, expected.MessageBeap) << label;
  EXPECT_EQ(actual.TimeBaseKorr, expected.TimeBaseKorr) << label;
  EXPECT_EQ(actual.XKoord, expected.XKoord) << label;
  EXPECT_EQ(actual.YKoord, expected.YKoord) << label;
}

// Loading fills the record alone; the caller hands the base to the link.
void ExpectLinkPortsUntouched(const std::string& label) {
  // The fixture assigns LinkPorts = {} before each test, so a value other than 0 here was written
  // by the code under test.
  EXPECT_EQ(LinkPorts.data, 0) << label;
  EXPECT_EQ(LinkPorts.status, 0) << label;
  EXPECT_EQ(LinkPorts.control, 0) << label;
}

// Adds the final CRLF itself: callers leave it off the last line, but write the CRLF between two
// lines.
std::string Hardware(const std::string& lines) {
  return "[Hardware]\r\n" + lines + "\r\n";
}
std::string Window(const std::string& lines) {
  return "[Quandelscope INI-Section]\r\n" + lines + "\r\n";
}

// The lines of `bytes` as the profile functions see them: without their line end (CRLF, LF or
// a lone CR), an unended last line whole.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  // Bytes that end in a line end give no extra empty line after it, and empty bytes give no lines
  // at all.
  while (begin < bytes.size()) {
    const std::size_t stop = bytes.find_first_of("\r\n", begin);
    if (stop == std::string::npos) {
      lines.push_back(bytes.substr(begin));
      break;
    }
    lines.push_back(bytes.substr(begin, stop - begin));
    begin = stop + 1;
    // CR and LF together count as one end: "a\r\nb" gives "a" and "b". In the other order they are
    // two ends, so "a\n\rb" gives "a", "" and "b".
    if (bytes[stop] == '\r' && begin < bytes.size() && bytes[begin] == '\n') ++begin;
  }
  return lines;
}

// Whether `line` is one of the seven lines a save may rewrite.
bool IsSavedKeyLine(const std::string& line) {
  // In lower case, because the line is lowered before the comparison. DebugNT is left out on
  // purpose: a save does not write it, so its line must survive like a foreign one.
  static const char* const kSavedKeys[] = {"portadress",   "searchhardware", "timeout",
                                           "timebasekorr", "messagebeap",    "x-koord",
                                           "y-koord"};
  // The names are short: the start of a line decides, however long the line is.
  std::string lower = line.substr(0, 64);
  // The files of random bytes hold values above 127. As a negative char these would be undefined
  // input for tolower, hence the cast to unsigned char.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t name_begin = lower.find_first_not_of(" \t");
  if (name_begin == std::string::npos) return false;
  for (const char* key : kSavedKeys) {
    const std::string name(key);
    if (lower.compare(name_begin, name.size(), name) != 0) continue;
    // Only blanks may stand between the name and '='. So "TimeOut = 5" counts, while "TimeOutX=5"
    // and a bare "TimeOut" do not. The test for npos comes first and keeps the index within the
    // string.
    const std::size_t next = lower.find_first_not_of(" \t", name_begin + name.size());
    if (next != std::string::npos && lower[next] == '=') return true;
  }
  return false;
}

// Every line of `before` that a save has no business changing is in `after`, in its order.
::testing::AssertionResult KeepsEveryOtherLine(const std::string& before,
                                               const std::string& after) {
  const std::vector<std::string> after_lines = Lines(after);
  // Moves forward only, which is what checks the order: with A, B before and B, A after, A is
  // found in the second place and B is then reported lost.
  std::size_t at = 0;
  std::size_t number = 0;
  for (const std::string& line : Lines(before)) {
    ++number;
    // The section plays no part here, so a TimeOut line under a foreign section is skipped too.
    // The test with the sibling program's file covers such lines by comparing all bytes.
    if (IsSavedKeyLine(line)) continue;
    while (at < after_lines.size() && after_lines[at] != line) ++at;
    if (at == after_lines.size()) {
      // The first lost line ends the check. Its text is cut to 60 characters because a line in
      // these tests can be 10 MB long.
      return ::testing::AssertionFailure()
             << "line " << number << " lost (" << line.size() << " bytes): " << line.substr(0, 60);
    }
    // Uses up the matched line, so two equal lines before the save need two of them after it.
    ++at;
  }
  return ::testing::AssertionSuccess();
}

// Gives each test its own scratch directory and recorder, and resets the globals on both sides of
// the test. The constructor's reset guards against what earlier tests left; the destructor's keeps
// this test's values from those that follow. File names are used relative to the working
// directory, which is the scratch directory until a test changes it.
class SettingsFile : public ::testing::Test {
 protected:
  SettingsFile() { Reset(); }
  ~SettingsFile() override { Reset(); }

  static void Reset() {
    Settings = {};
    LinkPorts = {};
    // Drops the path that the last load set, which points into the scratch directory of the test
    // that made it.
    SettingsPath.clear();
  }

  // Puts `bytes` (nothing: no file) into QUELVARO.INI of the scratch directory.
  void PutFile(const std::optional<std::string>& bytes) {
    // Removing the old file first makes the new one start with fresh mode and owner, which matters
    // after a case that changed them. It is no error if there is no file.
    std::filesystem::remove(kSettingsFileName);
    if (bytes) WriteBytes(kSettingsFileName, *bytes);
  }
  // The substitute text keeps a missing file apart from an empty one, both in comparisons and in
  // failure output.
  std::string FileBytes() const { return ReadBytes(kSettingsFileName).value_or("(no file)"); }

  ScratchDirectory directory_;
  ScopedRecordingMessageBoxes boxes_;
};

// Compares the whole record for each file, so a case also shows that one bad value leaves the
// other fields at their defaults.
TEST_F(SettingsFile, LoadTakesEachValueOrItsDefaultOrItsSubstitute) {
  struct Case {
    const char* name;
    // std::nullopt means that there is no file, "" that there is an empty one; both must load as
    // the defaults.
    std::optional<std::string> file;
    Change expected;  // applied to the defaults; nullptr: the defaults
    // Of all the bad values only a refused port brings a box. The others take their default
    // silently: TimeBaseKorr 0 and 101 both give 85, while the ends of its range, 1 and 100, are
    // kept.
    bool port_refused;
  };
  // The port is read as hexadecimal and accepted from 200 to 400, both included. "378h" passes
  // because reading stops at the 'h'; "100000378" must be refused although its low 32 bits are
  // 0x378. TimeOut is read as signed but kept unsigned, so -1 becomes 4294967295 and -2000000000
  // becomes 4294967296 - 2000000000 = 2294967296. Both are above the minimum of 1000000 and stay,
  // while 999999 falls back to the default.
  const Case cases[] = {
      {"no file", std::nullopt, nullptr, false},
      {"empty file", "", nullptr, false},
      {"only other sections", "[Other]\r\nPortAdress=1\r\nTimeBaseKorr=7\r\n", nullptr, false},
      {"PortAdress 3bc", Hardware("PortAdress=3bc"),
       [](SettingsRecord& s) { s.PortAdress = 0x3BC; }, false},
      {"PortAdress 3BC", Hardware("PortAdress=3BC"),
       [](SettingsRecord& s) { s.PortAdress = 0x3BC; }, false},
      {"PortAdress 0x3BC", Hardware("PortAdress=0x3BC"),
       [](SettingsRecord& s) { s.PortAdress = 0x3BC; }, false},
      {"PortAdress 0X3bc", Hardware("PortAdress=0X3bc"),
       [](SettingsRecord& s) { s.PortAdress = 0x3BC; }, false},
      {"PortAdress 200", Hardware("PortAdress=200"),
       [](SettingsRecord& s) { s.PortAdress = 0x200; }, false},
      {"PortAdress 400", Hardware("PortAdress=400"),
       [](SettingsRecord& s) { s.PortAdress = 0x400; }, false},
      {"PortAdress 378h", Hardware("PortAdress=378h"), nullptr, false},
      {"PortAdress 2bc, names in any case", "[hARDWARE]\r\nportadress = 2bc\r\n",
       [](SettingsRecord& s) { s.PortAdress = 0x2BC; }, false},
      {"PortAdress 1FF", Hardware("PortAdress=1FF"), nullptr, true},
      {"PortAdress 401", Hardware("PortAdress=401"), nullptr, true},
      {"PortAdress 1000", Hardware("PortAdress=1000"), nullptr, true},
      {"PortAdress empty", Hardware("PortAdress="), nullptr, true},
      {"PortAdress without hex digits", Hardware("PortAdress=xyz"), nullptr, true},
      {"PortAdress 0x alone", Hardware("PortAdress=0x"), nullptr, true},
      {"PortAdress negative", Hardware("PortAdress=-378"), nullptr, true},
      {"PortAdress beyond 32 bits", Hardware("PortAdress=100000378"), nullptr, true},
      {"TimeOut 10000", Hardware("TimeOut=10000"), nullptr, false},
      {"TimeOut 999999", Hardware("TimeOut=999999"), nullptr, false},
      {"TimeOut without digits", Hardware("TimeOut=abc"), nullptr, false},
      {"TimeOut empty", Hardware("TimeOut="), nullptr, false},
      {"TimeOut -1", Hardware("TimeOut=-1"), [](SettingsRecord& s) { s.TimeOut = 4294967295u; },
       false},
      {"TimeOut -2000000000", Hardware("TimeOut=-2000000000"),
       [](SettingsRecord& s) { s.TimeOut = 2294967296u; }, false},
      {"TimeOut 1000000", Hardware("TimeOut=1000000"), nullptr, false},
      {"TimeOut 10000000", Hardware("TimeOut=10000000"),
       [](SettingsRecord& s) { s.TimeOut = 10000000; }, false},
      {"TimeOut 2000000x", Hardware("TimeOut=2000000x"),
       [](SettingsRecord& s) { s.TimeOut = 2000000; }, false},
      {"TimeOut beyond 32 bits", Hardware("TimeOut=99999999999"),
       [](SettingsRecord& s) { s.TimeOut = 2147483647u; }, false},
      {"TimeBaseKorr 0", Hardware("TimeBaseKorr=0"), nullptr, false},
      {"TimeBaseKorr 101", Hardware("TimeBaseKorr=101"), nullptr, false},
      {"TimeBaseKorr -5", Hardware("TimeBaseKorr=-5"), nullptr, false},
      {"TimeBaseKorr 1", Hardware("TimeBaseKorr=1"), [](SettingsRecord& s) { s.TimeBaseKorr = 1; },
       false},
      {"TimeBaseKorr 100", Hardware("TimeBaseKorr=100"),
       [](SettingsRecord& s) { s.TimeBaseKorr = 100; }, false},
      {"SearchHardware 1", Hardware("SearchHardware=1"), nullptr, false},
      {"SearchHardware 6", Hardware("SearchHardware=6"), nullptr, false},
      {"SearchHardware 5", Hardware("SearchHardware=5"),
       [](SettingsRecord& s) { s.SearchHardware = 5; }, false},
      {"SearchHardware 3", Hardware("SearchHardware=3"),
       [](SettingsRecord& s) { s.SearchHardware = 3; }, false},
      {"MessageBeap 7", Hardware("MessageBeap=7"), nullptr, false},
      {"MessageBeap -1", Hardware("MessageBeap=-1"), nullptr, false},
      {"MessageBeap 0", Hardware("MessageBeap=0"), [](SettingsRecord& s) { s.MessageBeap = 0; },
       false},
      {"DebugNT 2", Hardware("DebugNT=2"), nullptr, false},
      {"DebugNT -1", Hardware("DebugNT=-1"), nullptr, false},
      {"DebugNT 1", Hardware("DebugNT=1"), [](SettingsRecord& s) { s.DebugNT = 1; }, false},
      {"X-Koord -5", Window("X-Koord=-5"), nullptr, false},
      {"X-Koord 0", Window("X-Koord=0"), [](SettingsRecord& s) { s.XKoord = 0; }, false},
      {"X-Koord beyond the screen", Window("X-Koord=100000"),
       [](SettingsRecord& s) { s.XKoord = 100000; }, false},
      {"Y-Koord -1", Window("Y-Koord=-1"), nullptr, false},
      {"Y-Koord 7", Window("Y-Koord=7"), [](SettingsRecord& s) { s.YKoord = 7; }, false},
      {"window keys in the wrong section", Hardware("X-Koord=50\r\nY-Koord=60"), nullptr, false},
      {"link keys in the wrong section", Window("TimeBaseKorr=50\r\nSearchHardware=4"), nullptr,
       false},
  };
  for (const Case& c : cases) {
    PutFile(c.file);
    // The recorder lives as long as the test, so without this the box of one refused port would
    // count against the next case.
    boxes_.Clear();
    // The record is not reset between cases: the previous load's MessageBeap is 1 mostly, and
    // a refused PortAdress must still come without a beep.
    EXPECT_EQ(LoadSettings(), 0) << c.name;
    ExpectRecord(Settings, DefaultsWith(c.expected), c.name);
    ExpectLinkPortsUntouched(c.name);
    EXPECT_EQ(boxes_.events(),
              c.port_refused ? std::vector<MessageEvent>{kBadPortBox} : std::vector<MessageEvent>{})
        << c.name;
  }
}

TEST_F(SettingsFile, RefusedPortAdressIsShownWithoutABeepEvenWhenTheFileAsksForBeeps) {
  PutFile(Hardware("MessageBeap=1"));
  LoadSettings();
  // Makes sure that the second load starts with beeps switched on in the record. Without that, a
  // beep decided by the old value could not show up below.
  ASSERT_EQ(Settings.MessageBeap, 1);

  PutFile(Hardware("PortAdress=1FF\r\nMessageBeap=1"));
  LoadSettings();
  EXPECT_EQ(boxes_.events(), std::vector<MessageEvent>{kBadPortBox});
  EXPECT_EQ(Settings.MessageBeap, 1);
  ExpectLinkPortsUntouched("substitute");
}

TEST_F(SettingsFile, FirstSaveIntoAnEmptyDirectoryWritesSevenKeysInTwoSections) {
  LoadSettings();
  SaveSettings();
  // The literal bytes fix the order of the keys, the CRLF ends and the blank line between the
  // sections. The port is written in hexadecimal without a prefix, the other values in decimal,
  // and DebugNT does not appear.
  EXPECT_EQ(FileBytes(),
            "[Hardware]\r\n"
            "PortAdress=378\r\n"
            "SearchHardware=2\r\n"
            "TimeOut=1000000\r\n"
            "TimeBaseKorr=85\r\n"
            "MessageBeap=1\r\n"
            "\r\n"
            "[Quandelscope INI-Section]\r\n"
            "X-Koord=10\r\n"
            "Y-Koord=10\r\n");
}

// Checks the written text and the reloaded record separately, so that an error made alike by the
// save and the load cannot cancel itself out.
TEST_F(SettingsFile, SaveWritesEachValueSoThatTheNextLoadReadsItBack) {
  struct Case {
    const char* name;
    // Sets the field directly and so passes by the checks of a load. That is how values get into
    // the file which the next load replaces: 50000 for TimeOut is written as it is and comes back
    // as 1000000, and -20 for X-Koord comes back as 10.
    Change set;
    const char* section;
    const char* key;
    const char* written;
    Change reloaded;  // applied to the defaults; nullptr: the defaults
  };
  // The unsigned TimeOut is written as a signed number: 4294967295 as "-1" and 2147483648 as
  // "-2147483648". The load turns both back into the value that was saved.
  const Case cases[] = {
      {"PortAdress 0x3BC", [](SettingsRecord& s) { s.PortAdress = 0x3BC; }, kHardwareSection,
       "PortAdress", "3bc", [](SettingsRecord& s) { s.PortAdress = 0x3BC; }},
      {"PortAdress 0x200", [](SettingsRecord& s) { s.PortAdress = 0x200; }, kHardwareSection,
       "PortAdress", "200", [](SettingsRecord& s) { s.PortAdress = 0x200; }},
      {"TimeOut 4294967295", [](SettingsRecord& s) { s.TimeOut = 4294967295u; }, kHardwareSection,
       "TimeOut", "-1", [](SettingsRecord& s) { s.TimeOut = 4294967295u; }},
      {"TimeOut 2147483648", [](SettingsRecord& s) { s.TimeOut = 2147483648u; }, kHardwareSection,
       "TimeOut", "-2147483648", [](SettingsRecord& s) { s.TimeOut = 2147483648u; }},
      {"TimeOut 50000 from the preferences", [](SettingsRecord& s) { s.TimeOut = 50000; },
       kHardwareSection, "TimeOut", "50000", nullptr},
      {"TimeOut 10000000", [](SettingsRecord& s) { s.TimeOut = 10000000; }, kHardwareSection,
       "TimeOut", "10000000", [](SettingsRecord& s) { s.TimeOut = 10000000; }},
      {"SearchHardware 5", [](SettingsRecord& s) { s.SearchHardware = 5; }, kHardwareSection,
       "SearchHardware", "5", [](SettingsRecord& s) { s.SearchHardware = 5; }},
      {"TimeBaseKorr 70", [](SettingsRecord& s) { s.TimeBaseKorr = 70; }, kHardwareSection,
       "TimeBaseKorr", "70", [](SettingsRecord& s) { s.TimeBaseKorr = 70; }},
      {"MessageBeap 0", [](SettingsRecord& s) { s.MessageBeap = 0; }, kHardwareSection,
       "MessageBeap", "0", [](SettingsRecord& s) { s.MessageBeap = 0; }},
      {"X-Koord 5000", [](SettingsRecord& s) { s.XKoord = 5000; }, kWindowSection, "X-Koord",
       "5000", [](SettingsRecord& s) { s.XKoord = 5000; }},
      {"Y-Koord 0", [](SettingsRecord& s) { s.YKoord = 0; }, kWindowSection, "Y-Koord", "0",
       [](SettingsRecord& s) { s.YKoord = 0; }},
      {"X-Koord -20 off the left edge", [](SettingsRecord& s) { s.XKoord = -20; }, kWindowSection,
       "X-Koord", "-20", nullptr},
  };
  for (const Case& c : cases) {
    // Starts each case without a file, so that the value read back can only come from this save.
    PutFile(std::nullopt);
    LoadSettings();
    c.set(Settings);
    EXPECT_EQ(SaveSettings(), 0) << c.name;

    char text[64] = {};
    // "(missing)" equals none of the expected texts, so a key that was not written fails the
    // comparison below instead of passing as an empty value.
    win::GetPrivateProfileStringA(c.section, c.key, "(missing)", text, sizeof text,
                                  kSettingsFileName);
    EXPECT_STREQ(text, c.written) << c.name;
    LoadSettings();
    ExpectRecord(Settings, DefaultsWith(c.reloaded), c.name);
  }
  EXPECT_TRUE(boxes_.events().empty());
}

// A value out of range is corrected in the file too: 7 loads as 1, and the save writes 1 into the
// existing line. The keys the file lacks follow after that line in the usual order of a save.
TEST_F(SettingsFile, MessageBeap7IsSavedAs1InItsOwnLine) {
  PutFile(Hardware("MessageBeap=7"));
  LoadSettings();
  SaveSettings();
  EXPECT_EQ(FileBytes(),
            "[Hardware]\r\n"
            "MessageBeap=1\r\n"
            "PortAdress=378\r\n"
            "SearchHardware=2\r\n"
            "TimeOut=1000000\r\n"
            "TimeBaseKorr=85\r\n"
            "\r\n"
            "[Quandelscope INI-Section]\r\n"
            "X-Koord=10\r\n"
            "Y-Koord=10\r\n");
}

TEST_F(SettingsFile, DebugNtIsReadButNeverWritten) {
  PutFile(Hardware("DebugNT=2"));
  LoadSettings();
  EXPECT_EQ(Settings.DebugNT, 0);
  // Gives the record a value that differs from the file, so that a save which did write DebugNT
  // would leave "DebugNT=1" behind.
  Settings.DebugNT = 1;
  SaveSettings();
  // The first save added the missing keys; this one changes a value in a file that already has
  // them all, so both ways of rewriting are covered.
  Settings.XKoord = 99;
  SaveSettings();
  const std::vector<std::string> lines = Lines(FileBytes());
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "DebugNT=2"), 1);
  // Index 1 is the line right below the section header: the line has kept its place as well as its
  // text.
  EXPECT_EQ(lines.at(1), "DebugNT=2");
  EXPECT_EQ(FileBytes().find("DebugNT=1"), std::string::npos);
}

TEST_F(SettingsFile, SiblingProgramsFileIsReadAndKeptByteForByteApartFromTheSevenValues) {
  // Section and key names differ in case from those the program writes, some keys have blanks
  // around '=', and the last section repeats two key names that are not the program's there. The
  // byte E4 is not valid UTF-8 at this place and must come through unchanged.
  const std::string sibling =
      "; Quelvaron Brenner-Software\r\n"
      "[Brenner]\r\n"
      "LetzterChip=27C512\r\n"
      "Pfad=C:\\QUELVARO\\Ger\xE4te\r\n"
      "\r\n"
      "[HARDWARE]\r\n"
      "portadress = 3BC\r\n"
      "DEBUGNT=1\r\n"
      "; Wartezeit in Lesezugriffen\r\n"
      "Timeout=2000000\r\n"
      "Sprache=Deutsch\r\n"
      "\r\n"
      "[quandelscope ini-section]\r\n"
      "x-koord=120\r\n"
      "Y-KOORD = 80 \r\n"
      "Fenster=3\r\n"
      "\r\n"
      "[Andere Anwendung]\r\n"
      "TimeOut=5\r\n"
      "X-Koord=-1\r\n";
  PutFile(sibling);
  LoadSettings();
  ExpectRecord(Settings, DefaultsWith([](SettingsRecord& s) {
                 s.PortAdress = 0x3BC;
                 s.DebugNT = 1;
                 s.TimeOut = 2000000;
                 s.XKoord = 120;
                 s.YKoord = 80;
               }),
               "sibling's file");

  Settings.XKoord = 300;
  Settings.TimeOut = 50000;
  SaveSettings();
  // Only the value within a line is replaced: "portadress = 3BC" becomes "portadress = 3bc" with
  // its own spelling and blanks, and the Y-KOORD line keeps even its trailing blank. Missing keys
  // go below the last line of their section, before the blank line, not to the end of the file.
  EXPECT_EQ(FileBytes(),
            "; Quelvaron Brenner-Software\r\n"
            "[Brenner]\r\n"
            "LetzterChip=27C512\r\n"
            "Pfad=C:\\QUELVARO\\Ger\xE4te\r\n"
            "\r\n"
            "[HARDWARE]\r\n"
            "portadress = 3bc\r\n"
            "DEBUGNT=1\r\n"
            "; Wartezeit in Lesezugriffen\r\n"
            "Timeout=50000\r\n"
            "Sprache=Deutsch\r\n"
            "SearchHardware=2\r\n"
            "TimeBaseKorr=85\r\n"
            "MessageBeap=1\r\n"
            "\r\n"
            "[quandelscope ini-section]\r\n"
            "x-koord=300\r\n"
            "Y-KOORD = 80 \r\n"
            "Fenster=3\r\n"
            "\r\n"
            "[Andere Anwendung]\r\n"
            "TimeOut=5\r\n"
            "X-Koord=-1\r\n");
  EXPECT_TRUE(boxes_.events().empty());
}

// Lines joined, each with `eol`.
std::string Joined(const std::vector<std::string>& lines, const std::string& eol) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + eol;
  return bytes;
}

TEST_F(SettingsFile, AByteOrderMarkAndEveryKindOfLineEndAreReadAndKeptOnTheSave) {
  const std::string bom = "\xEF\xBB\xBF";
  // The two keys of the file keep their places at the top; the three it lacks are added below
  // them.
  const std::vector<std::string> hardware_saved = {
      "PortAdress=3bc", "TimeBaseKorr=50", "SearchHardware=2", "TimeOut=1000000", "MessageBeap=1"};
  const std::vector<std::string> window_saved = {"[Quandelscope INI-Section]", "X-Koord=300",
                                                 "Y-Koord=10"};
  struct Case {
    const char* name;
    // The lines that the save adds must take this line end too. A CRLF written into a file with LF
    // or CR alone would break the comparison of bytes.
    std::string eol;
    std::string prefix;
  };
  const Case cases[] = {
      {"byte-order mark, CRLF", "\r\n", bom},
      {"byte-order mark, LF", "\n", bom},
      {"CR alone", "\r", ""},
      {"byte-order mark, CR alone", "\r", bom},
  };
  for (const Case& c : cases) {
    // The mark stands directly before "[Hardware]". A load that took it as part of the header
    // would miss the section and give the defaults instead of 3bc and 50.
    PutFile(c.prefix + Joined({"[Hardware]", "PortAdress=3bc", "TimeBaseKorr=50"}, c.eol));
    LoadSettings();
    ExpectRecord(Settings, DefaultsWith([](SettingsRecord& s) {
                   s.PortAdress = 0x3BC;
                   s.TimeBaseKorr = 50;
                 }),
                 c.name);
    Settings.XKoord = 300;
    SaveSettings();
    std::vector<std::string> expected = {"[Hardware]"};
    expected.insert(expected.end(), hardware_saved.begin(), hardware_saved.end());
    // Joined turns the empty string into the blank line between the two sections, with the line
    // end of the case.
    expected.push_back("");
    expected.insert(expected.end(), window_saved.begin(), window_saved.end());
    EXPECT_EQ(FileBytes(), c.prefix + Joined(expected, c.eol)) << c.name;
  }
  EXPECT_TRUE(boxes_.events().empty());
}

// The seed is fixed, so a failure can be repeated with the same bytes. Each call starts again from
// the seed: two calls with the same count give equal strings.
std::string RandomBytes(std::size_t count) {
  std::mt19937 generator(20240611);
  // Draws int values because the standard does not allow char types for this distribution.
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(count, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(generator));
  return bytes;
}

// Takes each file through load, save and second load. The first load must give the expected
// record, the save must keep the lines it does not own, and the second load must give the same
// record again.
TEST_F(SettingsFile, BadFilesNeverCrashTheLoadAndASaveLosesNoLine) {
  constexpr std::size_t k10MB = 10 * 1024 * 1024;
  struct Case {
    const char* name;
    std::string file;
    Change expected;
    bool port_refused;
  };
  // A NUL ends a value: "3\0bc" counts as 3, which is below 200 hexadecimal and refused, and "4\0
  // 9" counts as 4. That literal needs its s suffix, since a plain C string would end at the first
  // NUL and cut off the rest of the file.
  const Case cases[] = {
      {"random bytes", RandomBytes(64 * 1024), nullptr, false},
      {"random bytes inside the section", "[Hardware]\r\n" + RandomBytes(64 * 1024), nullptr,
       false},
      {"NUL bytes",
       Hardware("PortAdress=3\0bc\r\nTime\0Out=5\r\nTimeBaseKorr=\0\r\nSearchHardware=4\0 9"s),
       [](SettingsRecord& s) { s.SearchHardware = 4; }, true},
      {"a 10 MB line", Hardware(std::string(k10MB, 'x') + "\r\nTimeBaseKorr=50"),
       [](SettingsRecord& s) { s.TimeBaseKorr = 50; }, false},
      // The scratch text sees only the first 259 characters: zeros, so the address is 0. The
      // integer read has no such limit.
      {"long values",
       Hardware("PortAdress=" + std::string(k10MB, '0') + "3bc\r\nTimeOut=7" +
                std::string(1000, '0') + "\r\nSearchHardware=" + std::string(1000, '0') + "4"),
       [](SettingsRecord& s) {
         // A 7 followed by 1000 zeros stops at the largest signed 32-bit number, whereas 1000
         // zeros in front of the 4 do not change it.
         s.TimeOut = 2147483647u;
         s.SearchHardware = 4;
       },
       true},
      {"a 10 MB header without ']'", "[" + std::string(k10MB, 'H') + "\r\n" + Hardware("DebugNT=1"),
       [](SettingsRecord& s) { s.DebugNT = 1; }, false},
      {"keys without '='", Hardware("PortAdress\r\nSearchHardware 4\r\nTimeBaseKorr=50"),
       [](SettingsRecord& s) { s.TimeBaseKorr = 50; }, false},
      {"duplicated sections and keys",
       Hardware("SearchHardware=3\r\nsearchhardware=4") + Window("X-Koord=1\r\nX-Koord=2") +
           "[HARDWARE]\r\nTimeBaseKorr=50\r\nSearchHardware=5\r\n",
       [](SettingsRecord& s) {
         // The first key in the first section of a name counts. The later 4 and 5 are passed over,
         // and TimeBaseKorr=50 is not read at all, since it stands in the second Hardware section;
         // it stays at 85.
         s.SearchHardware = 3;
         s.XKoord = 1;
       },
       false},
      // "[Hardware" opens nothing, so its key stands above every section; "[Other" opens
      // nothing either, so the key after it still belongs to Hardware.
      {"section headers without ']'",
       "[Hardware\r\nSearchHardware=4\r\n" + Window("X-Koord=5") +
           Hardware("TimeBaseKorr=50\r\n[Other\r\nMessageBeap=0"),
       [](SettingsRecord& s) {
         s.XKoord = 5;
         s.TimeBaseKorr = 50;
         s.MessageBeap = 0;
       },
       false},
      {"only brackets", "[\r\n]\r\n[[]]\r\n[]=[]\r\n=\r\n", nullptr, false},
      {"CR alone as line end", "[Hardware]\rTimeBaseKorr=50\r",
       [](SettingsRecord& s) { s.TimeBaseKorr = 50; }, false},
      {"no line end after the last key", "[Hardware]\r\nTimeBaseKorr=50",
       [](SettingsRecord& s) { s.TimeBaseKorr = 50; }, false},
  };
  for (const Case& c : cases) {
    PutFile(c.file);
    boxes_.Clear();
    LoadSettings();
    // A copy, because the second load overwrites the global record that it is to be compared with.
    const SettingsRecord loaded = Settings;
    ExpectRecord(loaded, DefaultsWith(c.expected), c.name);
    EXPECT_EQ(boxes_.events(),
              c.port_refused ? std::vector<MessageEvent>{kBadPortBox} : std::vector<MessageEvent>{})
        << c.name;

    SaveSettings();
    const std::string saved = FileBytes();
    EXPECT_TRUE(KeepsEveryOtherLine(c.file, saved)) << c.name;

    boxes_.Clear();
    LoadSettings();
    ExpectRecord(Settings, loaded, std::string(c.name) + ", loaded again after the save");
    // Holds for the cases with a refused port too: the save has replaced the bad text by the
    // substitute 378, which the second load accepts.
    EXPECT_TRUE(boxes_.events().empty()) << c.name;
  }
}

// Lacks four of the seven saved keys, so any completed save changes it, even one with unchanged
// values. Finding these exact bytes afterwards therefore proves that nothing was written.
constexpr const char* kOldFile =
    "[Hardware]\r\nPortAdress=3bc\r\nDebugNT=1\r\n"
    "\r\n[Quandelscope INI-Section]\r\nX-Koord=120\r\nY-Koord=80\r\n";

TEST_F(SettingsFile, SaveIntoAReadOnlyDirectoryKeepsTheOldFileAndTheProgramRuns) {
  PutFile(kOldFile);
  LoadSettings();
  Settings.XKoord = 300;
  Settings.TimeOut = 50000;

  const ReadOnlyRun run = RunWithReadOnlyDirectory(
      directory_.path(),
      [] {
        // Shows that the old file can still be read in this situation. The default of -1 cannot
        // pass for 120, so a file or key that is not found makes this false.
        return win::GetPrivateProfileIntA(kWindowSection, "X-Koord", -1, SettingsPath.c_str()) ==
               120;
      },
      [] { return SaveSettings() == 0 && Settings.XKoord == 300 && Settings.TimeOut == 50000; });
  if (run == ReadOnlyRun::kNotPossible) GTEST_SKIP() << "no way to make a directory read-only";
  EXPECT_EQ(run, ReadOnlyRun::kBodyTrue) << "the save did not return to the program as it was";
  EXPECT_EQ(FileBytes(), kOldFile);
  // The settings file must be the only entry: a failed save may not leave a temporary file beside
  // it.
  EXPECT_EQ(DirectoryEntries(directory_.path()), std::vector<std::string>{kSettingsFileName});
}

TEST_F(SettingsFile, SaveKeepsAFileTheUserMayNotWriteAsItIsWithItsOwner) {
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;  // as root; an ordinary user's tests have only their own files
  };
  const Case cases[] = {
      {"read-only file of the user", 0444, 65534},
      {"file of another owner", 0644, 0},
  };
  // The directory would take a new file under the name: only the file's own mode says no.
  ::chmod(directory_.path().c_str(), 0777);
  for (const Case& c : cases) {
    // Giving a file to another owner takes root, so without root only the case with the user's own
    // file runs.
    if (c.owner != 65534 && ::geteuid() != 0) continue;
    PutFile(kOldFile);
    ::chmod(kSettingsFileName, c.mode);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(kSettingsFileName, c.owner, c.owner), 0) << c.name;
    }
    LoadSettings();
    Settings.XKoord = 300;
    const UserRun run = RunAsOrdinaryUser(
        [] {
          return win::GetPrivateProfileIntA(kWindowSection, "X-Koord", -1, SettingsPath.c_str()) ==
                 120;
        },
        [] { return SaveSettings() == 0 && Settings.XKoord == 300; });
    if (run == UserRun::kNotPossible)
      GTEST_SKIP() << "the files cannot be seen as an ordinary user";
    EXPECT_EQ(run, UserRun::kBodyTrue) << c.name;
    EXPECT_EQ(FileBytes(), kOldFile) << c.name;
    struct stat info {};
    ASSERT_EQ(::stat(kSettingsFileName, &info), 0);
    // The mask drops the bits for the file type and leaves the mode as chmod takes it.
    EXPECT_EQ(info.st_mode & 07777, c.mode) << c.name;
    if (::geteuid() == 0) {
      // A new file moved to this name would belong to the user who saved. The owner thus shows, in
      // the case with owner 0, that the file itself stayed.
      EXPECT_EQ(info.st_uid, c.owner) << c.name;
    }
    EXPECT_EQ(DirectoryEntries(directory_.path()), std::vector<std::string>{kSettingsFileName})
        << c.name;
  }
}

// A FIFO would hang the start in its open, /dev/zero would read until memory runs out, a
// directory or a socket cannot be read: each reads as a file that cannot be read, at once,
// and the save leaves it alone. So does a file far larger than any settings file.
TEST_F(SettingsFile, OddFilesReadAsDefaultsAtOnceAndAreNeverWritten) {
  struct Case {
    const char* name;
    // Makes the odd entry under the name of the settings file. An ASSERT that fails in here leaves
    // only the lambda; the test then goes on.
    std::function<void()> make;
    const char* reason;  // as the one line on standard error gives it
  };
  const Case cases[] = {
      {"FIFO", [] { ASSERT_EQ(::mkfifo(kSettingsFileName, 0644), 0); }, "not a regular file"},
      {"link to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", kSettingsFileName); },
       "not a regular file"},
      {"directory", [] { std::filesystem::create_directory(kSettingsFileName); },
       "a directory, not a file"},
      {"socket",
       [] {
         const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The bare file name fits into the short sun_path however long the path of the scratch
         // directory is. The entry that bind makes stays in the directory after the socket is
         // closed.
         std::strcpy(address.sun_path, kSettingsFileName);
         ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::listen(listener, 1);
         ::close(listener);
       },
       "not a regular file"},
      {"17 MiB file",
       [] {
         // Valid settings stand at the start, so a load that read only the first part of the file
         // would show 50 and 3bc instead of the defaults. The resize fills the rest with zero
         // bytes up to 17 * 1048576 = 17825792 bytes.
         WriteBytes(kSettingsFileName, Hardware("TimeBaseKorr=50\r\nPortAdress=3bc"));
         std::filesystem::resize_file(kSettingsFileName, std::size_t{17} << 20);
       },
       "too large for a settings file"},
  };
  for (const Case& c : cases) {
    // The entry of the case before may be a directory, which remove_all handles too. Of a link it
    // removes the link and not its target.
    std::filesystem::remove_all(kSettingsFileName);
    c.make();
    // Looks at the entry itself and does not follow a link, so a link replaced by a regular file
    // would be noticed below.
    const auto before = std::filesystem::symlink_status(kSettingsFileName).type();
    const auto written = std::filesystem::last_write_time(
        std::filesystem::is_symlink(kSettingsFileName) ? std::filesystem::path("/dev/zero")
                                                       : std::filesystem::path(kSettingsFileName));
    // The deadline of a load that would wait for a writer of the FIFO.
    ::alarm(20);
    boxes_.Clear();
    ::testing::internal::CaptureStderr();
    // If this hangs, the alarm ends the whole test program, as SIGALRM does by default. The alarm
    // is cancelled right afterwards and does not cover the save.
    LoadSettings();
    ::alarm(0);
    ExpectRecord(Settings, kDefaultSettings, c.name);
    EXPECT_TRUE(boxes_.events().empty()) << c.name;

    Settings.XKoord = 300;
    // The save returns 0 although nothing was written: its result does not tell the caller of the
    // failure, only the line on standard error does.
    EXPECT_EQ(SaveSettings(), 0);
    const std::string program = program_invocation_short_name;
    // The capture spans both calls, so this also fixes that each of them says exactly one line,
    // the load first, and that both give the same reason.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              program + ": the settings cannot be read from " + SettingsPath + " (" + c.reason +
                  ")\n" + program + ": the settings could not be saved to " + SettingsPath + " (" +
                  c.reason + ")\n")
        << c.name;
    EXPECT_EQ(std::filesystem::symlink_status(kSettingsFileName).type(), before) << c.name;
    if (before == std::filesystem::file_type::regular) {
      EXPECT_EQ(std::filesystem::file_size(kSettingsFileName), std::size_t{17} << 20);
      // Size and write time together show that the save neither replaced the file nor wrote into
      // it.
      EXPECT_EQ(std::filesystem::last_write_time(kSettingsFileName), written);
    }
    EXPECT_EQ(DirectoryEntries(directory_.path()), std::vector<std::string>{kSettingsFileName})
        << c.name;
  }
}

// The watcher kills the saving process at random moments, from before the save begins to after
// it has ended: whatever moment it meets, the file is the old one or the new one, and the next
// write leaves no temporary file behind. Both ways of writing the new file: unnamed until it is
// complete, and named from the start, as file systems without unnamed files need.
class KilledSave : public SettingsFile, public ::testing::WithParamInterface<bool> {
 protected:
  KilledSave() { win::UseUnnamedTemporaryFiles(GetParam()); }
  // The switch outlives the fixture, so it is set back to true for the tests that run afterwards.
  ~KilledSave() override { win::UseUnnamedTemporaryFiles(true); }
};

TEST_P(KilledSave, LeavesTheOldFileOrTheNewOne) {
  // Changes values in both sections, so a file with only some of them written equals neither the
  // old file nor the new one.
  const auto change = [] {
    Settings.XKoord = 300;
    Settings.YKoord = 400;
    Settings.TimeOut = 50000;
    Settings.PortAdress = 0x278;
  };
  PutFile(kOldFile);
  LoadSettings();
  const SettingsRecord loaded = Settings;
  change();
  SaveSettings();
  // An undisturbed save supplies the bytes that every completed save below must match.
  const std::string new_file = FileBytes();
  // How long a save takes here, from the old file to the new one.
  constexpr int kTimedSaves = 5;
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < kTimedSaves; ++i) {
    PutFile(kOldFile);
    SaveSettings();
  }
  const auto save_time = (std::chrono::steady_clock::now() - started) / kTimedSaves;
  // With equal files the check after each kill would hold whatever happened.
  ASSERT_NE(new_file, kOldFile);

  std::mt19937 generator(20261224);
  // One and a half times the measured time plus 200 us: a save of 400 us gives delays from 0 to
  // 800 us. This spreads the kills over the start, the middle and the time after the save.
  const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(save_time * 3 / 2) +
                       std::chrono::microseconds(200);
  std::uniform_int_distribution<long> delay_us(0, longest.count());
  constexpr int kRuns = 48;
  int kept_old = 0, got_new = 0, temporary_left = 0;
  for (int run = 0; run < kRuns; ++run) {
    PutFile(kOldFile);
    Settings = loaded;
    // Done before the fork, so the child inherits the changed record and the path and has nothing
    // left to do but save.
    change();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t saver = ::fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      ::close(ready[0]);
      // Tells the watcher that the child is running, so that the delay is counted from just before
      // the save and not from the fork.
      static_cast<void>(::write(ready[1], "s", 1));
      SaveSettings();
      // Stays until the watcher's kill, so that every kill meets this process.
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // Waits for the child's byte. The watcher has closed its own write end by now, so if the child
    // ends early, read returns 0 and the assertion fails instead of hanging.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(generator)));
    ::kill(saver, SIGKILL);
    int status = 0;
    // Once the child has been waited for it can no longer change the directory, so what is read
    // below is final.
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);

    const std::string left = FileBytes();
    EXPECT_TRUE(left == kOldFile || left == new_file) << "run " << run << " left:\n" << left;
    // Each comparison adds 0 or 1. The three counts are only printed, because how often each
    // outcome occurs depends on the timing.
    kept_old += left == kOldFile;
    got_new += left == new_file;
    temporary_left += DirectoryEntries(directory_.path()).size() > 1;

    // The next write, by a process of ours that lives on.
    ASSERT_TRUE(
        win::WritePrivateProfileStringA(kHardwareSection, "DebugNT", "1", SettingsPath.c_str()));
    // The write sets DebugNT to 1, which it is already in both versions of the file. The leftover
    // must therefore go even when the value does not change.
    EXPECT_EQ(DirectoryEntries(directory_.path()), std::vector<std::string>{kSettingsFileName})
        << "run " << run;
  }
  std::cout << "killed " << kRuns << " saves of " << save_time / std::chrono::microseconds(1)
            << " us: old file " << kept_old << ", new file " << got_new << ", temporary file left "
            << temporary_left << "\n";
}

// Runs the test once with false and once with true; the function turns these into the suffixes
// Named and Unnamed in the test names.
INSTANTIATE_TEST_SUITE_P(TemporaryFiles, KilledSave, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Unnamed" : "Named");
                         });

// A settings file without any write bit is read-only for root too: a save as root (as direct
// I/O needs) leaves it as it was and says so.
TEST_F(SettingsFile, AReadOnlyFileIsNotRewrittenEvenByRootAndTheSaveSaysSo) {
  PutFile(kOldFile);
  ASSERT_EQ(::chmod(kSettingsFileName, 0444), 0);
  struct stat before {};
  ASSERT_EQ(::stat(kSettingsFileName, &before), 0);
  ::testing::internal::CaptureStderr();
  LoadSettings();
  Settings.XKoord = 300;
  EXPECT_EQ(SaveSettings(), 0);
  // Permission bits do not stop root, so for root the missing write bits are reported as
  // "read-only"; an ordinary user gets the system's own text. The load falls within the capture
  // too and must say nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            std::string(program_invocation_short_name) + ": the settings could not be saved to " +
                SettingsPath + (::geteuid() == 0 ? " (read-only)\n" : " (Permission denied)\n"));
  struct stat after {};
  ASSERT_EQ(::stat(kSettingsFileName, &after), 0);
  // A file put in its place would have another inode number, even with the same bytes and mode.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0444u);
  EXPECT_EQ(FileBytes(), kOldFile);
}

TEST_F(SettingsFile, SaveOntoAFullDiskKeepsTheOldFile) {
  PutFile(kOldFile);
  LoadSettings();
  Settings.XKoord = 300;
  // Starts at -1 so that the 0 expected below can only come from the save.
  int result = -1;
  ::testing::internal::CaptureStderr();
  {
    // With 16 bytes allowed, no complete settings file can be written, and the save fails partway
    // as on a full disk. The inner block lifts the limit as soon as the save returns.
    ScopedFileSizeLimit full_after(16);
    result = SaveSettings();
  }
  // The line is said while the limit still holds, and standard error is a file here too: only
  // its first 16 bytes get through.
  const std::string line = std::string(program_invocation_short_name) +
                           ": the settings could not be saved to " + SettingsPath +
                           " (File too large)\n";
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), line.substr(0, 16));
  EXPECT_EQ(SettingsFileProblem(EFBIG), "the file size limit is reached");
  EXPECT_EQ(SettingsFileProblem(ENOSPC), "the disk is full");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Settings.XKoord, 300);
  EXPECT_EQ(FileBytes(), kOldFile);
  EXPECT_EQ(DirectoryEntries(directory_.path()), std::vector<std::string>{kSettingsFileName});
}

TEST(SettingsPathIn, PutsTheFileNameIntoTheDirectory) {
  struct Case {
    std::string directory;
    std::string path;
  };
  // A slash is added only if the directory does not end in one already. The empty directory gives
  // the bare name, since a slash there would point to the root directory.
  const Case cases[] = {
      {"/home/techniker/brenner", "/home/techniker/brenner/QUELVARO.INI"},
      {"/home/techniker/brenner/", "/home/techniker/brenner/QUELVARO.INI"},
      {"/", "/QUELVARO.INI"},
      {"", "QUELVARO.INI"},
      // A backslash is an ordinary character of a name here.
      {"/tmp/dir\\", "/tmp/dir\\/QUELVARO.INI"},
  };
  for (const Case& c : cases) EXPECT_EQ(SettingsPathIn(c.directory), c.path) << c.directory;
}

TEST_F(SettingsFile, PathIsTheWorkingDirectoryOfTheLoad) {
  LoadSettings();
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(SettingsPath, here + "/QUELVARO.INI");

  std::filesystem::create_directory("elsewhere");
  // The load has already fixed the absolute path, so this change of directory must not affect the
  // save.
  std::filesystem::current_path("elsewhere");
  SaveSettings();
  EXPECT_TRUE(std::filesystem::exists(here + "/QUELVARO.INI"));
  EXPECT_FALSE(std::filesystem::exists("QUELVARO.INI")) << "the file moved with the directory";
}

TEST_F(SettingsFile, RemovedWorkingDirectoryFallsBackToTheFileName) {
  std::filesystem::create_directory("gone");
  // Made absolute before the change of directory, because "gone" would afterwards be looked up
  // inside itself.
  const std::filesystem::path gone = std::filesystem::absolute("gone");
  std::filesystem::current_path(gone);
  std::filesystem::remove(gone);

  EXPECT_EQ(LoadSettings(), 0);
  EXPECT_EQ(SettingsPath, "QUELVARO.INI");
  ExpectRecord(Settings, kDefaultSettings, "removed directory");
  // No file can be created in a removed directory, yet the save returns 0 and shows no box, so the
  // program can go on.
  EXPECT_EQ(SaveSettings(), 0);
  EXPECT_TRUE(boxes_.events().empty());
}

TEST_F(SettingsFile, LongWorkingDirectoryIsUsedWhole) {
  // Eight names of 60 characters, each with its slash, add 8 * 61 = 488 characters to the path.
  // That is well past the 260 of a classic Windows path buffer, so a path cut to that size would
  // show.
  for (int level = 0; level < 8; ++level) {
    const std::string name(60, static_cast<char>('a' + level));
    std::filesystem::create_directory(name);
    std::filesystem::current_path(name);
  }
  const std::string here = std::filesystem::current_path().string();
  ASSERT_GT(here.size(), 480u);

  LoadSettings();
  EXPECT_EQ(SettingsPath, here + "/QUELVARO.INI");
  Settings.XKoord = 321;
  SaveSettings();
  EXPECT_TRUE(std::filesystem::exists(here + "/QUELVARO.INI"));
  // Reading 321 back shows that the load uses the long path in full, just as the save did.
  LoadSettings();
  EXPECT_EQ(Settings.XKoord, 321);
}

}  // namespace
