// SPDX-License-Identifier: GPL-3.0-or-later
// The results journal and the record it keeps: one JSON line per run, appended whole, bounded
// by moving the full journal aside, and a failure said once without stopping anything.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "checks/check_record.h"
#include "checks/json.h"
#include "ui/journal.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own under the system's temporary directory. The process id
// and the test's name are both in its path, so tests running in parallel processes do not share a
// journal.
class JournalTest : public ::testing::Test {
 protected:
  JournalTest()
      : dir_(fs::temp_directory_path() /
             ("qs-journal-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    // Appends add to whatever is already there, so files left by an earlier process with the same
    // id would upset the line counts.
    fs::remove_all(dir_);
    // The memory of a reported failure is kept outside the Journal objects. Without this reset, a
    // failure in one test could silence the message that another test in the same process expects.
    checks::ForgetJournalFailureForTest();
  }
  ~JournalTest() override { fs::remove_all(dir_); }

  // Time, port and byte count are fixed, so two records differ only in test name, error count and
  // the verdict drawn from it. The rotation test needs this, because it sizes its limit from one
  // sample line.
  static checks::CheckRecord Record(const std::string& test, std::uint32_t errors) {
    checks::CheckRecord r;
    r.time = "2026-12-25T10:00:00Z";
    r.program = "quandelscope-sim";
    r.program_version = "V2.34";
    r.port_base = 0x378;
    r.backend = "simulator";
    checks::CheckedTest t;
    t.record.name = test;
    t.record.sent = 100000;
    t.record.errors = errors;
    t.record.passed = errors == 0;
    r.tests.push_back(t);
    return r;
  }

  // A file that cannot be opened gives an empty list, so a count of 0 does not tell a missing file
  // from an empty one.
  static std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path dir_;
};

TEST_F(JournalTest, EachRecordIsOneLineInAPrivateFileUnderNewDirectories) {
  const fs::path path = dir_ / "state" / "quandelscope" / checks::kJournalFileName;
  checks::Journal journal(path.string(), "quandelscope-sim");
  std::ostringstream errors;
  checks::CheckRecord first = Record("Kabeltest", 0);
  // A message with line breaks and quotes stays inside its line.
  first.tests[0].messages = {"Gesendete Bytes 100000\nLesefehler 0", "\"quoted\"\t\x01"};
  ASSERT_TRUE(journal.Append(first, errors));
  ASSERT_TRUE(journal.Append(Record("BitToggle", 7), errors));
  EXPECT_EQ(errors.str(), "");

  const std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 2u);
  // The stored line is exactly the record's JSON; the line break that ends it comes from Append.
  EXPECT_EQ(lines[0], checks::RecordJson(first));
  const auto parsed = checks::ParseJson(lines[0]);
  ASSERT_TRUE(parsed.has_value());
  const auto* tests = parsed->Items("tests");
  ASSERT_TRUE(tests && tests->size() == 1);
  const auto* messages = (*tests)[0].Items("messages");
  ASSERT_TRUE(messages && messages->size() == 2);
  EXPECT_EQ(std::get<std::string>((*messages)[1].value), "\"quoted\"\t\x01");

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner and
  // nothing for anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const auto last = journal.Last(10);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[1].tests.at(0).name, "BitToggle");
  EXPECT_EQ(last[1].tests.at(0).outcome, "failed");
  EXPECT_EQ(last[1].tests.at(0).errors, 7u);
}

TEST_F(JournalTest, AtItsLimitTheJournalMovesAsideAndOnlyOneOldFileIsKept) {
  const fs::path path = dir_ / checks::kJournalFileName;
  // The extra 1 is the line break, which RecordJson does not include.
  const std::size_t line_size = checks::RecordJson(Record("Kabeltest", 0)).size() + 1;
  // Room for three lines.
  checks::Journal journal(path.string(), "quandelscope", 3 * line_size + line_size / 2);
  std::ostringstream errors;
  for (std::uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(journal.Append(Record("Kabeltest", i), errors));
  EXPECT_FALSE(fs::exists(journal.old_path()));
  // Three lines fit in the limit of three and a half, a fourth does not. The full file is moved
  // first and record 3 then starts a new one, so no line is split between the files.
  ASSERT_TRUE(journal.Append(Record("Kabeltest", 3), errors));
  EXPECT_EQ(Lines(journal.old_path()).size(), 3u);
  EXPECT_EQ(Lines(path).size(), 1u);
  EXPECT_LE(fs::file_size(journal.old_path()), 3 * line_size + line_size / 2);

  // The last entries span both files, oldest first.
  const auto last = journal.Last(2);
  // The current file holds only record 3, so record 2 has to come from the old one.
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0].tests.at(0).errors, 2u);
  EXPECT_EQ(last[1].tests.at(0).errors, 3u);

  // Full again: the old file is replaced, not added to.
  for (std::uint32_t i = 4; i < 7; ++i) ASSERT_TRUE(journal.Append(Record("Kabeltest", i), errors));
  EXPECT_EQ(Lines(journal.old_path()).size(), 3u);
  EXPECT_EQ(Lines(path).size(), 1u);
  // Records 4 and 5 filled the file begun by 3, and 6 moved it aside. The old file now holds 3, 4
  // and 5 in place of 0, 1 and 2, and the current one holds 6.
  EXPECT_EQ(checks::SummaryFromJson(Lines(journal.old_path())[0])->tests.at(0).errors, 3u);
  EXPECT_FALSE(fs::exists(path.string() + ".2"));
  EXPECT_EQ(errors.str(), "");
}

TEST_F(JournalTest, AJournalThatCannotBeWrittenIsSaidOnceAndNothingElseHappens) {
  fs::create_directories(dir_);
  // A plain file in the path makes creating the directories below it fail even for root, which
  // permission bits would not stop.
  std::ofstream(dir_ / "state") << "a file where the directory should be";
  checks::Journal journal((dir_ / "state" / "quandelscope" / "journal.jsonl").string(),
                          "quandelscope-sim");
  std::ostringstream errors;
  EXPECT_FALSE(journal.Append(Record("Kabeltest", 0), errors));
  EXPECT_FALSE(journal.Append(Record("Kabeltest", 0), errors));
  const std::string said = errors.str();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_EQ(said.rfind("quandelscope-sim: the results journal ", 0), 0u) << said;
  EXPECT_NE(said.find("the run goes on without it"), std::string::npos) << said;
  EXPECT_TRUE(journal.Last(5).empty());
}

TEST_F(JournalTest, LinesThatAreNoRecordsArePassedOver) {
  fs::create_directories(dir_);
  const fs::path path = dir_ / "journal.jsonl";
  // The stream is a temporary, closed at the end of this statement, so the text is on disk before
  // Last reads it. Only the third of the four lines is a record; the last stands for a line cut
  // off in writing.
  std::ofstream(path) << "not json\n{\"schema\":\"other\"}\n"
                      << checks::RecordJson(Record("BitToggle", 1)) << "\n{\"unterminated\n";
  const auto last = checks::Journal(path.string(), "q").Last(10);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].tests.at(0).name, "BitToggle");
  EXPECT_NE(checks::JournalTable(last).find("BitToggle failed (1 errors)"), std::string::npos);
}

TEST(JournalPlace, StateHomeFirstThenHomeAndOnlyAbsolutePaths) {
  const char* saved_state = std::getenv("XDG_STATE_HOME");
  const char* saved_home = std::getenv("HOME");
  // Copied now because later setenv and unsetenv calls may invalidate the pointers from getenv.
  // After that the pointers only tell whether a variable was set.
  const std::string state = saved_state ? saved_state : "";
  const std::string home = saved_home ? saved_home : "";
  ::setenv("XDG_STATE_HOME", "/s", 1);
  ::setenv("HOME", "/h", 1);
  EXPECT_EQ(checks::DefaultJournalPath(), "/s/quandelscope/journal.jsonl");
  ::setenv("XDG_STATE_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
  EXPECT_EQ(checks::DefaultJournalPath(), "/h/.local/state/quandelscope/journal.jsonl");
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(checks::DefaultJournalPath(), "/h/.local/state/quandelscope/journal.jsonl");
  ::unsetenv("HOME");
  EXPECT_EQ(checks::DefaultJournalPath(), "");
  // Both variables are unset by now, so one that was missing at the start stays missing. The
  // checks above are EXPECT, not ASSERT, so a failed one still reaches this restore.
  if (saved_state) ::setenv("XDG_STATE_HOME", state.c_str(), 1);
  if (saved_home) ::setenv("HOME", home.c_str(), 1);
}

TEST(Json, TextsAreEscapedAndNumbersStayNumbers) {
  checks::JsonWriter w;
  w.BeginObject().Key("a\"b").String("x\ny\\\x7F").Key("n").Number(std::int64_t{-3});
  // The second argument is the number of decimals, hence 0.250 in the text.
  w.Key("d").Number(0.25, 3).Key("list").BeginArray().Bool(true).Null().EndArray().EndObject();
  EXPECT_EQ(w.text(),
            "{\"a\\\"b\":\"x\\ny\\\\\\u007F\",\"n\":-3,\"d\":0.250,\"list\":[true,null]}");
  const auto v = checks::ParseJson(w.text());
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->Text("a\"b"), "x\ny\\\x7F");
  EXPECT_EQ(v->Number("n"), -3);
  EXPECT_FALSE(checks::ParseJson("{\"a\":1,}").has_value());
  EXPECT_FALSE(checks::ParseJson(std::string(100, '[')).has_value());
}

}  // namespace
