// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/profile.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "scratch_directory.h"

namespace {

using namespace std::string_literals;

// The name is relative, so it is looked up in the current directory. Several tests compare
// DirectoryEntries(".") with exactly this name, so nothing else may lie there. The tests that go
// through RunWithReadOnlyDirectory or RunAsOrdinaryUser build an absolute path from directory_
// instead.
constexpr const char* kFile = "test.ini";

class Profile : public ::testing::Test {
 protected:
  // Reads through the string call and checks that the returned length counts the characters before
  // the terminating NUL. The default "-" keeps a missing key apart from a key with an empty value.
  // The buffer holds 259 characters and the NUL, so longer values need a buffer of their own, as
  // in the snapshot test.
  std::string ReadString(const char* section, const char* key, const char* default_value = "-") {
    char buffer[260] = {};
    const std::uint32_t length =
        win::GetPrivateProfileStringA(section, key, default_value, buffer, sizeof buffer, kFile);
    EXPECT_EQ(length, std::string(buffer).size());
    return buffer;
  }

  // GoogleTest builds a new fixture for each TEST_F, so no test meets the files of another.
  ScratchDirectory directory_;
};

TEST_F(Profile, StringReadFindsTheFirstMatchingKeyOfTheFirstMatchingSection) {
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: no file at all
    const char* section;
    const char* key;
    std::string expected;  // "-" is the default passed in
  };
  // Two rules are easy to break here. The search ends with the first section of the requested
  // name: in [S], [T], [S] with K=2, the key in the second [S] is not found. And a header without
  // ']' is an ordinary line that does not close the open section, so K=v below "[T" still belongs
  // to [S].
  const Case cases[] = {
      {"no file", std::nullopt, "Hardware", "PortAdress", "-"},
      {"empty file", "", "Hardware", "PortAdress", "-"},
      {"no such section", "[Other]\r\nPortAdress=3bc\r\n", "Hardware", "PortAdress", "-"},
      {"no such key", "[Hardware]\r\nTimeOut=5\r\n", "Hardware", "PortAdress", "-"},
      {"plain", "[Hardware]\r\nPortAdress=3bc\r\n", "Hardware", "PortAdress", "3bc"},
      {"names in any case", "[hARDWARE]\r\nPORTadress=3bc\r\n", "Hardware", "portAdress", "3bc"},
      {"blanks around names and values", " [ Hardware ] \r\n \t PortAdress \t= \t3bc \t\r\n",
       "Hardware", "PortAdress", "3bc"},
      {"blanks inside a value kept", "[S]\r\nK= a  b \r\n", "S", "K", "a  b"},
      {"requested names trimmed", "[S]\r\nK=v\r\n", " S ", " K\t", "v"},
      {"LF line ends", "[S]\nK=v\nL=w\n", "S", "L", "w"},
      {"no line end at all", "[S]\r\nK=v", "S", "K", "v"},
      {"empty value", "[S]\r\nK=\r\n", "S", "K", ""},
      {"only the first '=' splits", "[S]\r\nK=a=b\r\n", "S", "K", "a=b"},
      {"double quotes dropped", "[S]\r\nK=\" v \"\r\n", "S", "K", " v "},
      {"single quotes dropped", "[S]\r\nK='v'\r\n", "S", "K", "v"},
      {"unmatched quote kept", "[S]\r\nK=\"v\r\n", "S", "K", "\"v"},
      {"text after the ']' ignored", "[S] ; note\r\nK=v\r\n", "S", "K", "v"},
      {"key of the next section not seen", "[S]\r\n[T]\r\nK=v\r\n", "S", "K", "-"},
      {"key above every section not seen", "K=v\r\n[S]\r\n", "S", "K", "-"},
      {"first of two keys", "[S]\r\nK=1\r\nk=2\r\n", "S", "K", "1"},
      {"first of two sections", "[S]\r\nK=1\r\n[s]\r\nK=2\r\n", "S", "K", "1"},
      {"key only in the second section of a name", "[S]\r\n[T]\r\n[S]\r\nK=2\r\n", "S", "K", "-"},
      {"key without '='", "[S]\r\nK\r\n", "S", "K", "-"},
      {"comment is no key", "[S]\r\n;K=v\r\n", "S", ";K", "-"},
      {"header without ']' opens nothing", "[S]\r\n[T\r\nK=v\r\n", "S", "K", "v"},
      {"header without ']' is not that section", "[T\r\nK=v\r\n", "T", "K", "-"},
      {"Windows-1252 bytes pass through", "[S]\r\nK=Ger\xE4t \x80\r\n", "S", "K", "Ger\xE4t \x80"},
      {"NUL in a value ends it", "[S]\r\nK=ab\0cd\r\n"s, "S", "K", "ab"},
      {"NUL in a name does not match", "[S]\r\nK\0=v\r\n"s, "S", "K", "-"},
  };
  for (const Case& c : cases) {
    // Without the removal the "no file" row, and each row after it, could meet an older file.
    std::filesystem::remove(kFile);
    // Nothing and "" differ: nothing leaves the file absent, "" makes a file of zero bytes.
    if (c.file) WriteBytes(kFile, *c.file);
    EXPECT_EQ(ReadString(c.section, c.key), c.expected) << c.name;
  }
}

TEST_F(Profile, StringReadCutsToTheBufferAndAlwaysEndsIt) {
  WriteBytes(kFile, "[S]\r\nK=abcdef\r\n");
  // The buffer starts without any NUL, so EXPECT_STREQ holds only if the read ends the text
  // itself. Of the six characters in "abcdef", size 4 leaves room for three and the NUL, and the
  // result is the 3 stored, not the 6 available.
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(win::GetPrivateProfileStringA("S", "K", "", buffer, 4, kFile), 3u);
  EXPECT_STREQ(buffer, "abc");

  // The default is cut by the same rule as a value: "default" becomes "def".
  EXPECT_EQ(win::GetPrivateProfileStringA("S", "missing", "default", buffer, 4, kFile), 3u);
  EXPECT_STREQ(buffer, "def");

  // With size 0 there is no room even for the NUL, so the buffer must not be touched at all.
  char untouched = 'x';
  EXPECT_EQ(win::GetPrivateProfileStringA("S", "K", "", &untouched, 0, kFile), 0u);
  EXPECT_EQ(untouched, 'x');

  // A null default counts as an empty one: the "def" left in the buffer is replaced by an empty
  // string.
  EXPECT_EQ(win::GetPrivateProfileStringA("S", "missing", nullptr, buffer, 4, kFile), 0u);
  EXPECT_STREQ(buffer, "");
}

// A snapshot is the file read once: each of its lookups gives what a string read of the same
// key gives, the default standing for "nothing", for files that are read and files that are not.
TEST_F(Profile, SnapshotAnswersEveryKeyAsTheStringReadDoes) {
  // The file mixes a byte order mark before the first header, quotes, an empty value, a NUL, a
  // repeated key, lone CRs and a second section [s]. No expected values are listed, since the two
  // readers are compared with each other; what the string read should give is fixed by the test
  // above.
  const std::string file =
      "\xEF\xBB\xBF[S]\r\nK= v \r\nQ='q'\r\nE=\r\nN=ab\0cd\r\nK=second\r\n"
      "[T]\rL=lone cr\r[s]\r\nM=later section\r\n"s;
  // Long enough to show a small fixed buffer inside either reader, yet well below the 4096 bytes
  // used for the string read below, which would otherwise cut it and differ from the snapshot.
  const std::string long_value(2000, 'x');
  struct Lookup {
    const char* section;
    const char* key;
  };
  // The null rows demand that both readers agree on a missing section or key name as well.
  const Lookup lookups[] = {{"S", "K"}, {"s", " k "},   {"S", "Q"},    {"S", "E"},
                            {"S", "N"}, {"T", "L"},     {"S", "M"},    {"S", "X"},
                            {"X", "K"}, {nullptr, "K"}, {"S", nullptr}};
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"no file", [] {}},
      {"a file with every kind of line", [&] { WriteBytes(kFile, file); }},
      {"a long value", [&] { WriteBytes(kFile, "[S]\nK=" + long_value + "\n"); }},
      {"a directory under the name", [] { std::filesystem::create_directory(kFile); }},
      {"a file beyond the size limit",
       [] {
         // truncate lengthens the small file to one byte over the limit, so the size alone
         // decides; its key would otherwise be found. A failing ASSERT_EQ leaves only this lambda,
         // not the test.
         WriteBytes(kFile, "[S]\r\nK=v\r\n");
         ASSERT_EQ(::truncate(kFile, static_cast<off_t>(win::kMaxProfileFileBytes) + 1), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The name may belong to a directory left by the case before, so whatever is there is cleared.
    std::filesystem::remove_all(kFile);
    c.make();
    const win::ProfileSnapshot snapshot(kFile);
    for (const Lookup& l : lookups) {
      SCOPED_TRACE(testing::Message()
                   << (l.section ? l.section : "null") << "/" << (l.key ? l.key : "null"));
      // The call writes straight into the string, which is then shortened to the returned length.
      // Comparing by length rather than as a C string also shows a NUL inside the result. The
      // default "\x01" occurs in no value, so "not found" stays apart from the empty value of E.
      std::string read(4096, '\0');
      read.resize(win::GetPrivateProfileStringA(l.section, l.key, "\x01", read.data(),
                                                static_cast<std::uint32_t>(read.size()), kFile));
      // The view points at text kept by the snapshot, so it is copied into a string while the
      // snapshot is alive. An empty optional is turned into the same "\x01" as the default above.
      const std::optional<std::string_view> found = snapshot.Find(l.section, l.key);
      EXPECT_EQ(found ? std::string(*found) : std::string("\x01"), read);
    }
  }
  // The lookups come from the one reading: the file may go, the snapshot still answers.
  WriteBytes(kFile, "[S]\r\nK=kept\r\n");
  const win::ProfileSnapshot snapshot(kFile);
  std::filesystem::remove(kFile);
  EXPECT_EQ(snapshot.Find("S", "K"), "kept");
}

TEST_F(Profile, IntReadTakesASignedDecimalAndTheDefaultWhenTheKeyIsMissing) {
  struct Case {
    const char* line;  // in section [S]; nothing for no key
    std::int32_t expected;
  };
  // Digits count up to the first other character: "12abc" gives 12 and "0x10" gives 0, as the x
  // ends the number. A value without digits such as "abc" gives 0, but an empty value gives the
  // default 77. Numbers out of range stop at the limits: 2147483648 becomes INT_MAX instead of
  // wrapping to a negative number.
  const Case cases[] = {
      {nullptr, 77},
      {"K=5", 5},
      {"K=-5", -5},
      {"K=+7", 7},
      {"K = 12abc", 12},
      {"K=abc", 0},
      {"K=-", 0},
      {"K=0x10", 0},
      {"K=", 77},
      {"K", 77},
      {"K=2147483647", INT_MAX},
      {"K=2147483648", INT_MAX},
      {"K=99999999999999999999", INT_MAX},
      {"K=-2147483648", INT_MIN},
      {"K=-99999999999999999999", INT_MIN},
  };
  for (const Case& c : cases) {
    WriteBytes(kFile, std::string("[S]\r\n") + (c.line ? c.line : "") + "\r\n");
    EXPECT_EQ(win::GetPrivateProfileIntA("S", "K", 77, kFile), c.expected)
        << (c.line ? c.line : "(no key)");
  }
  // The negative default shows that it comes back unchanged, sign included, when there is no file.
  std::filesystem::remove(kFile);
  EXPECT_EQ(win::GetPrivateProfileIntA("S", "K", -3, kFile), -3) << "no file";
}

TEST_F(Profile, WriteChangesOnlyTheKeyItNames) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nothing: no file yet
    const char* section;
    const char* key;
    const char* value;
    std::string after;
  };
  // A new key goes right after the last key of its section, or after the header if there is none,
  // so comments and blank lines before the next header stay with that header: K=v lands above ";
  // about T". Added lines take the line end of the first line, even in a mixed file, and CRLF if
  // there is none. A new section is set off by one blank line unless the file already ends with
  // one.
  const Case cases[] = {
      {"new file gets CRLF", std::nullopt, "S", "K", "v", "[S]\r\nK=v\r\n"},
      {"empty file gets CRLF", "", "S", "K", "v", "[S]\r\nK=v\r\n"},
      {"value replaced, spelling and blanks kept", "[s]\r\n  k =  old  \r\n", "S", "K", "new",
       "[s]\r\n  k =  new  \r\n"},
      {"empty value replaced", "[S]\r\nK=\r\nL=1\r\n", "S", "K", "v", "[S]\r\nK=v\r\nL=1\r\n"},
      {"quoted value replaced whole", "[S]\r\nK=\"old\"\r\n", "S", "K", "v", "[S]\r\nK=v\r\n"},
      {"new key after the last key of its section", "[S]\r\nA=1\r\n; about T\r\n\r\n[T]\r\nB=2\r\n",
       "S", "K", "v", "[S]\r\nA=1\r\nK=v\r\n; about T\r\n\r\n[T]\r\nB=2\r\n"},
      {"new key right after a header without keys", "[S]\r\n; note\r\n\r\n[T]\r\n", "S", "K", "v",
       "[S]\r\nK=v\r\n; note\r\n\r\n[T]\r\n"},
      {"new key ends an unended last line", "[S]\r\nA=1", "S", "K", "v", "[S]\r\nA=1\r\nK=v\r\n"},
      {"new section after a blank line", "[S]\r\nA=1\r\n", "T", "K", "v",
       "[S]\r\nA=1\r\n\r\n[T]\r\nK=v\r\n"},
      {"no second blank line", "[S]\r\nA=1\r\n\r\n", "T", "K", "v",
       "[S]\r\nA=1\r\n\r\n[T]\r\nK=v\r\n"},
      {"new section ends an unended last line", "; only a comment", "T", "K", "v",
       "; only a comment\r\n\r\n[T]\r\nK=v\r\n"},
      {"LF file stays LF", "[S]\nA=1\n", "S", "K", "v", "[S]\nA=1\nK=v\n"},
      {"LF file, new section", "[S]\nA=1\n", "T", "K", "v", "[S]\nA=1\n\n[T]\nK=v\n"},
      {"line end style of the first line", "[S]\nA=1\r\n", "S", "K", "v", "[S]\nA=1\r\nK=v\n"},
      {"first of two keys replaced", "[S]\r\nK=1\r\nK=2\r\n", "S", "K", "v",
       "[S]\r\nK=v\r\nK=2\r\n"},
      {"first of two sections used", "[S]\r\nA=1\r\n[S]\r\nK=2\r\n", "S", "K", "v",
       "[S]\r\nA=1\r\nK=v\r\n[S]\r\nK=2\r\n"},
      {"key without '=' kept beside the new key", "[S]\r\nK\r\n", "S", "K", "v",
       "[S]\r\nK=v\r\nK\r\n"},
      {"header without ']' kept", "[S\r\nA=1\r\n", "S", "K", "v",
       "[S\r\nA=1\r\n\r\n[S]\r\nK=v\r\n"},
      {"Windows-1252 and NUL bytes kept", "[S]\r\nA=\xE4\0\xFF\r\nK=1\r\n"s, "S", "K", "\xE4",
       "[S]\r\nA=\xE4\0\xFF\r\nK=\xE4\r\n"s},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(kFile);
    if (c.before) WriteBytes(kFile, *c.before);
    EXPECT_TRUE(win::WritePrivateProfileStringA(c.section, c.key, c.value, kFile)) << c.name;
    EXPECT_EQ(ReadBytes(kFile), c.after) << c.name;
    // Reading back ties the writer to the reader: both must choose the same line among repeated
    // keys and sections. In the row with a bare K, the new K=v is found although the bare line
    // stays below it.
    EXPECT_EQ(ReadString(c.section, c.key), c.value) << c.name;
  }
}

TEST_F(Profile, WriteRefusesWhatCouldNotBeReadBackAndLeavesTheFileAlone) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Each row would change the file's structure or be lost on reading. A line break in any part
  // starts a new line, a ']' ends the section name early, and "K=L" would be split at its first
  // '='. A key beginning with '[' or ';' would read as a header or a comment, and a name of blanks
  // is empty once trimmed.
  const Case cases[] = {
      {"S", "K", "two\r\nlines"}, {"S", "K", "a\nb"},  {"S\n[T]", "K", "v"},
      {"S", "K\nL", "v"},         {"S]", "K", "v"},    {"S", "K=L", "v"},
      {"S", "[K]", "v"},          {"S", ";K", "v"},    {"", "K", "v"},
      {"S", "  ", "v"},           {nullptr, "K", "v"}, {"S", nullptr, "v"},
      {"S", "K", nullptr},
  };
  const std::string before = "[S]\r\nK=1\r\n";
  // Written once for all rows, so damage done by one refused write would also show in the rows
  // after it.
  WriteBytes(kFile, before);
  for (const Case& c : cases) {
    EXPECT_FALSE(win::WritePrivateProfileStringA(c.section, c.key, c.value, kFile))
        << (c.section ? c.section : "(null)") << " / " << (c.key ? c.key : "(null)");
    EXPECT_EQ(ReadBytes(kFile), before);
  }
  EXPECT_FALSE(win::WritePrivateProfileStringA("S", "K", "v", nullptr));
  EXPECT_FALSE(win::WritePrivateProfileStringA("S", "K", "v", ""));
}

TEST_F(Profile, WriteReplacesTheFileAndKeepsItsPermissionBits) {
  WriteBytes(kFile, "[S]\r\nK=1\r\n");
  ::chmod(kFile, 0640);
  struct stat before {};
  ASSERT_EQ(::stat(kFile, &before), 0);

  ASSERT_TRUE(win::WritePrivateProfileStringA("S", "K", "2", kFile));
  struct stat after {};
  ASSERT_EQ(::stat(kFile, &after), 0);
  // The mask 07777 drops the file type from st_mode. 0640 differs from the 0644 that a new file
  // gets under umask 022, so the old mode must have been carried over to the replacement.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  // The old file still exists while its replacement is written, so the two cannot share an inode
  // number.
  EXPECT_NE(after.st_ino, before.st_ino) << "written in place instead of renamed over";
  EXPECT_EQ(DirectoryEntries("."), std::vector<std::string>{kFile}) << "temporary file left";
}

TEST_F(Profile, NewFileTakesTheUsualModeOfANewFile) {
  // The umask belongs to the whole process, so the old one is put back after the write. The
  // expected mode is 0666 without the bits of 022, which is 0644; a temporary file made with the
  // private mode 0600 must not pass that mode on.
  const mode_t mask = ::umask(022);
  ASSERT_TRUE(win::WritePrivateProfileStringA("S", "K", "1", kFile));
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat(kFile, &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(Profile, WriteOfTheSameValueLeavesTheFileAsItIs) {
  WriteBytes(kFile, "[S]\r\nK=1\r\n");
  struct stat before {};
  ASSERT_EQ(::stat(kFile, &before), 0);
  // The names differ in case from those in the file and still match. The call reports success, but
  // the inode stays the same because nothing is renamed over the file.
  ASSERT_TRUE(win::WritePrivateProfileStringA("s", "k", "1", kFile));
  struct stat after {};
  ASSERT_EQ(::stat(kFile, &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(Profile, WriteThroughALinkChangesTheFileItNames) {
  std::filesystem::create_directory("shared");
  WriteBytes("shared/real.ini", "[S]\r\nK=1\r\n");
  std::filesystem::create_symlink("shared/real.ini", kFile);

  // A rename onto the link's own name would put a plain file in its place and leave the real one
  // unchanged, so the target has to be worked out first.
  ASSERT_TRUE(win::WritePrivateProfileStringA("S", "K", "2", kFile));
  EXPECT_TRUE(std::filesystem::is_symlink(kFile));
  EXPECT_EQ(ReadBytes("shared/real.ini"), "[S]\r\nK=2\r\n");
  // No temporary file may stay beside the target either.
  EXPECT_EQ(DirectoryEntries("shared"), std::vector<std::string>{"real.ini"});
}

// The read-only attribute stops administrators too: a file without any write bit is left as it
// is by every writer, root included (whom the bits alone would let through). The test runs as
// whoever runs it; as root (as CI does) it is the case that matters.
TEST_F(Profile, AFileWithoutAnyWriteBitIsNotRewrittenEvenByRoot) {
  const std::string before = "[S]\r\nK=1\r\n";
  WriteBytes(kFile, before);
  ASSERT_EQ(::chmod(kFile, 0444), 0);
  struct stat was {};
  ASSERT_EQ(::stat(kFile, &was), 0);
  // errno is cleared first, so the value checked below must have been set by this write.
  errno = 0;
  EXPECT_FALSE(win::WritePrivateProfileStringA("S", "K", "2", kFile));
  // For an ordinary user the mode bits give EACCES. Root gets EROFS, as the permission check of
  // the system would not have stopped it.
  EXPECT_EQ(errno, ::geteuid() == 0 ? EROFS : EACCES);
  struct stat is {};
  ASSERT_EQ(::stat(kFile, &is), 0);
  EXPECT_EQ(is.st_ino, was.st_ino);
  EXPECT_EQ(is.st_mode & 07777, 0444u);
  EXPECT_EQ(ReadBytes(kFile), before);
  EXPECT_EQ(DirectoryEntries("."), std::vector<std::string>{kFile}) << "temporary file left";
  // One write bit, anyone's, makes it a file that may be written (by whoever the bits let).
  ASSERT_EQ(::chmod(kFile, 0644), 0);
  EXPECT_TRUE(win::WritePrivateProfileStringA("S", "K", "2", kFile));
}

// A link that names no file yet is followed: the file is made where it points, or the write
// fails, and the link stays a link. Through a chain of links too.
TEST_F(Profile, ADanglingLinkIsFollowedNeverReplaced) {
  std::filesystem::create_directory("shared");
  // A relative target is resolved from the directory of the link, here the scratch directory.
  std::filesystem::create_symlink("shared/real.ini", kFile);
  ASSERT_TRUE(win::WritePrivateProfileStringA("S", "K", "1", kFile));
  EXPECT_TRUE(std::filesystem::is_symlink(kFile));
  EXPECT_EQ(ReadBytes("shared/real.ini"), "[S]\r\nK=1\r\n");

  // first.ini leads to second.ini, which leads to shared/third.ini. Stopping after one step would
  // replace second.ini, which must stay a link.
  std::filesystem::create_symlink("second.ini", "first.ini");
  std::filesystem::create_symlink("shared/third.ini", "second.ini");
  ASSERT_TRUE(win::WritePrivateProfileStringA("S", "K", "2", "first.ini"));
  EXPECT_TRUE(std::filesystem::is_symlink("first.ini"));
  EXPECT_TRUE(std::filesystem::is_symlink("second.ini"));
  EXPECT_EQ(ReadBytes("shared/third.ini"), "[S]\r\nK=2\r\n");

  // Where it points there is no directory: the write fails and the link is still a link.
  std::filesystem::create_symlink("nowhere/real.ini", "lost.ini");
  errno = 0;
  EXPECT_FALSE(win::WritePrivateProfileStringA("S", "K", "3", "lost.ini"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(std::filesystem::is_symlink("lost.ini"));
  // The missing directory is not created to make the write succeed.
  EXPECT_FALSE(std::filesystem::exists("nowhere"));
}

// Why a read or write failed, as the settings file's one line tells it.
TEST_F(Profile, AFailureSaysWhy) {
  std::filesystem::create_directory("dir.ini");
  EXPECT_EQ(win::ProfileReadProblem("dir.ini"), EISDIR);
  errno = 0;
  EXPECT_FALSE(win::WritePrivateProfileStringA("S", "K", "1", "dir.ini"));
  EXPECT_EQ(errno, EISDIR);
  // Opening a FIFO for reading normally waits for a writer, so the check must answer without
  // hanging. A missing file, by contrast, is no problem and gives 0.
  ASSERT_EQ(::mkfifo("fifo.ini", 0600), 0);
  EXPECT_EQ(win::ProfileReadProblem("fifo.ini"), EINVAL);
  EXPECT_EQ(win::ProfileReadProblem("missing.ini"), 0);
  WriteBytes(kFile, "[S]\r\nK=1\r\n");
  EXPECT_EQ(win::ProfileReadProblem(kFile), 0);
  {
    // The new contents need 10 bytes, "[S]" and "K=2" with a CRLF each, so a limit of 4 stops the
    // write partway. The block ends the limit before truncate makes the file much larger.
    ScopedFileSizeLimit full_after(4);
    errno = 0;
    EXPECT_FALSE(win::WritePrivateProfileStringA("S", "K", "2", kFile));
    EXPECT_EQ(errno, EFBIG);
  }
  ASSERT_EQ(::truncate(kFile, static_cast<off_t>(win::kMaxProfileFileBytes) + 1), 0);
  EXPECT_EQ(win::ProfileReadProblem(kFile), EOVERFLOW);
  errno = 0;
  // The writer must take in the whole old file to keep its other lines, so a file too large to
  // read is refused, not replaced.
  EXPECT_FALSE(win::WritePrivateProfileStringA("S", "K", "2", kFile));
  EXPECT_EQ(errno, EOVERFLOW);
}

TEST_F(Profile, WriteThatCannotReadTheOldFileFails) {
  std::filesystem::create_directory(kFile);  // a directory where the file should be
  EXPECT_FALSE(win::WritePrivateProfileStringA("S", "K", "1", kFile));
  EXPECT_TRUE(std::filesystem::is_directory(kFile));
}

TEST_F(Profile, WriteIntoAReadOnlyDirectoryFailsAndKeepsTheOldFile) {
  const std::string before = "[S]\r\nK=1\r\n";
  WriteBytes(kFile, before);
  // The absolute path keeps the file reachable whatever the current directory is while the
  // callables run.
  const std::string file = (directory_.path() / kFile).string();

  const ReadOnlyRun run = RunWithReadOnlyDirectory(
      directory_.path(),
      [&] {
        char buffer[8] = {};
        win::GetPrivateProfileStringA("S", "K", "", buffer, sizeof buffer, file.c_str());
        return std::string(buffer) == "1";
      },
      [&] { return win::WritePrivateProfileStringA("S", "K", "2", file.c_str()); });
  if (run == ReadOnlyRun::kNotPossible) GTEST_SKIP() << "no way to make a directory read-only";
  // kBodyFalse means that the write was tried and returned false. A machine where the directory
  // cannot be made read-only is skipped above, so it does not count as a pass.
  EXPECT_EQ(run, ReadOnlyRun::kBodyFalse);
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(DirectoryEntries(directory_.path()), std::vector<std::string>{kFile});
}

TEST_F(Profile, WriteOnAFullDiskFailsAndKeepsTheOldFile) {
  const std::string before = "[S]\r\nK=1\r\n";
  WriteBytes(kFile, before);
  // Starts as true, so only a write that reports failure can satisfy the check. That check waits
  // until the block has lifted the limit.
  bool written = true;
  {
    ScopedFileSizeLimit full_after(4);
    written = win::WritePrivateProfileStringA("S", "K", "2", kFile);
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadBytes(kFile), before);
  EXPECT_EQ(DirectoryEntries("."), std::vector<std::string>{kFile}) << "temporary file left";
}

TEST_F(Profile, TwoProcessesWritingAtOnceLoseNoKeyOfEachOther) {
  constexpr int kKeys = 300;
  // The pipe serves as a starting gate. A read returns at end of file only when every copy of the
  // write end is closed, so each child closes its own copy first, and both go on once the parent
  // closes the last one.
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> writers;
  for (const char* prefix : {"A", "B"}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither runs the rest of the test nor destroys the
    // fixture with the directory that the parent still uses.
    if (child == 0) {
      ::close(start[1]);
      char go = 0;
      static_cast<void>(::read(start[0], &go, 1));  // both start when the pipe closes
      bool all_written = true;
      for (int i = 0; i < kKeys; ++i) {
        const std::string key = prefix + std::to_string(i);
        // The call stands left of the &&, so the remaining keys are still written after a failure,
        // and the failure is remembered.
        all_written =
            win::WritePrivateProfileStringA("S", key.c_str(), key.c_str(), kFile) && all_written;
      }
      ::_exit(all_written ? 0 : 1);
    }
    writers.push_back(child);
  }
  ::close(start[0]);
  ::close(start[1]);
  for (const pid_t writer : writers) {
    int status = -1;
    // Both writers must have ended before the keys are counted.
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a write reported a failure";
  }
  int missing = 0;
  for (const char* prefix : {"A", "B"}) {
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = prefix + std::to_string(i);
      // Every key has its own name as its value, so a lost key and a mixed-up value both count.
      // Each write replaces the whole file: if B read it before A's rename and renamed after, A's
      // newest key would be gone. Hence reading and replacing must happen under one lock.
      if (ReadString("S", key.c_str()) != key) ++missing;
    }
  }
  EXPECT_EQ(missing, 0) << "of " << 2 * kKeys << " keys";
  EXPECT_EQ(DirectoryEntries("."), std::vector<std::string>{kFile});
}

TEST_F(Profile, AWriteWaitsWhileAnotherWriterHoldsTheFile) {
  WriteBytes(kFile, "[S]\r\nK=1\r\n");
  // flock works on a descriptor opened only for reading. The lock belongs to this opening of the
  // file, so another opening in the same process has to wait for it as well.
  const int held = ::open(kFile, O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // The other writer lets go after a while; meanwhile it would have replaced the file.
  std::thread holder([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    WriteBytes("next.ini", "[S]\r\nK=1\r\nL=2\r\n");
    // The rename happens while the lock is held, so a writer that waited on the old file gets its
    // lock on a file no longer under this name. It must open the name again and read the new
    // contents, or L=2 would be lost. Closing the descriptor releases the lock.
    std::filesystem::rename("next.ini", kFile);
    ::close(held);
  });
  const bool written = win::WritePrivateProfileStringA("S", "M", "3", kFile);
  holder.join();
  EXPECT_TRUE(written);
  EXPECT_EQ(ReadBytes(kFile), "[S]\r\nK=1\r\nL=2\r\nM=3\r\n") << "the other writer's key was lost";
}

TEST_F(Profile, TheNextWriteRemovesTheTemporaryFilesOfWritersThatDied) {
  WriteBytes(kFile, "[S]\r\nK=1\r\n");
  // A temporary name is the file's name, ".~", the writer's process id, "-" and a number. The id
  // tells whether the writer still runs: the first belongs to an ended process, the second to this
  // test's parent. The third has an ended writer but belongs to another file.
  const std::string dead = std::string(kFile) + ".~" + std::to_string(EndedProcessId()) + "-3";
  const std::string alive = std::string(kFile) + ".~" + std::to_string(::getppid()) + "-1";
  const std::string others = "other.ini.~" + std::to_string(EndedProcessId()) + "-1";
  for (const std::string& name : {dead, alive, others}) WriteBytes(name, "[S]\r\nK=");

  // The cleaning up takes place even though the value is unchanged and the file itself is not
  // replaced.
  ASSERT_TRUE(win::WritePrivateProfileStringA("S", "K", "1", kFile));  // changes nothing
  // The expected names are in byte order: "other.ini" before "test.ini", and the plain name before
  // the longer one that begins with it.
  EXPECT_EQ(DirectoryEntries("."), (std::vector<std::string>{others, kFile, alive}))
      << "only a dead writer's file of this name may go";
}

TEST_F(Profile, AFileTheUserMayNotWriteInPlaceIsNotReplaced) {
  const std::string before = "[S]\r\nK=1\r\n";
  WriteBytes(kFile, before);
  ::chmod(kFile, 0444);
  // The directory would take a new file under the name: only the file's own mode says no.
  ::chmod(directory_.path().c_str(), 0777);
  if (::geteuid() == 0) {
    // As owner, the body's user is judged by the owner bits of 0444, which allow reading only.
    ASSERT_EQ(::chown(kFile, 65534, 65534), 0);  // the file of the user the body runs as
  }
  const std::string file = (directory_.path() / kFile).string();

  // The first callable shows that the file can be read from where the body runs; if not, the test
  // is skipped. A rename needs write permission on the directory alone, so the system would let
  // the replacement through: the writer has to check the file's own mode itself.
  const UserRun run = RunAsOrdinaryUser(
      [&] { return ReadBytes(file) == before; },
      [&] { return win::WritePrivateProfileStringA("S", "K", "2", file.c_str()); });
  if (run == UserRun::kNotPossible) GTEST_SKIP() << "the files cannot be seen as an ordinary user";
  EXPECT_EQ(run, UserRun::kBodyFalse);
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(DirectoryEntries(directory_.path()), std::vector<std::string>{kFile});
}

}  // namespace
