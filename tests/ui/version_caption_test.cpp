// SPDX-License-Identifier: GPL-3.0-or-later
// The version in the caption: the file version functions over files that carry a block, the
// VersionInfo holder and the shortening rule.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win/file_version.h"
#include "ui/version_info.h"

namespace {

namespace fs = std::filesystem;

// Program files of our own making in fresh directories, which are the only places bare names
// are looked for while the fixture lives.
class VersionFiles : public ::testing::Test {
 protected:
  // The search directories are built from the two paths, so both must exist first. Members are
  // initialised in the order of their declaration, whatever the order written here.
  VersionFiles() : first_(MakeDirectory()), second_(MakeDirectory()), search_({first_, second_}) {}
  ~VersionFiles() override {
    // The overloads taking an error code report failure through it, so a directory that cannot be
    // removed throws nothing out of the destructor.
    std::error_code ignored;
    fs::remove_all(first_, ignored);
    fs::remove_all(second_, ignored);
  }

  static fs::path MakeDirectory() {
    // mkdtemp overwrites the six X characters in place, which is why the pattern is a writable
    // string and is itself the result. A value-returning helper cannot use ASSERT, so failure ends
    // the process.
    std::string pattern = (fs::temp_directory_path() / "qs-version-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }

  static win::VersionBlockContents Contents(const std::string& file_version,
                                            std::uint16_t language = 0x0407,
                                            std::uint16_t code_page = 0x04B0) {
    win::VersionBlockContents contents;
    contents.file_version = {2, 3, 4, 0};
    contents.product_version = {2, 3, 4, 0};
    contents.language = language;
    contents.code_page = code_page;
    contents.strings = {{"ProductName", "Quandelscope"}, {"FileVersion", file_version}};
    return contents;
  }

  // A file that looks like a program: code before and after the block.
  static void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& block) {
    // An odd count puts the block at offset 3001, so finding it cannot depend on alignment, and
    // the bytes added behind it keep it from ending with the file.
    std::vector<std::uint8_t> bytes(3001, 0x90);
    const std::vector<std::uint8_t> embedded = win::EmbeddableVersionBlock(block);
    bytes.insert(bytes.end(), embedded.begin(), embedded.end());
    bytes.insert(bytes.end(), 517, 0xCC);
    WriteBytes(path, bytes);
  }

  static void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // Opening truncates, so writing to a path already in use replaces the old program. The stream
    // closes on return, and the file is complete before a test reads it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  static void WriteProgram(const fs::path& path, const std::string& file_version) {
    WriteFile(path, win::BuildVersionBlock(Contents(file_version)));
  }

  // The result of Open is dropped on purpose: a failed open still has a caption, the bare "V.".
  // Each call uses a new holder, so nothing carries over from an earlier file.
  static std::string CaptionOf(const char* file_name) {
    VersionInfo info;
    info.Open(file_name);
    return VersionCaption(info);
  }

  // Keep both paths declared before search_, which is constructed from them.
  fs::path first_;
  fs::path second_;
  win::ScopedVersionSearchDirectories search_;
};

struct CaptionCase {
  const char* file_version;
  const char* caption;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CaptionCase. Failures then show the two texts instead of raw bytes.
void PrintTo(const CaptionCase& c, std::ostream* out) {
  *out << '"' << c.file_version << "\" -> \"" << c.caption << '"';
}

class CaptionRule : public VersionFiles, public ::testing::WithParamInterface<CaptionCase> {};

// The expected captions fit this reading: the text before the first comma, a point, then the
// characters two and five places after that comma. In "2, 3, 4, 0" these are 3 and 4, giving
// V2.34. In "2,3,4,0" they are a comma and 0, giving "V2.,0". In "2, 10, 4, 0" they are 1 and a
// space.
TEST_P(CaptionRule, ShortensTheFileVersionOfTheProgramFile) {
  WriteProgram(first_ / "quandelscope.exe", GetParam().file_version);
  EXPECT_EQ(CaptionOf("quandelscope.exe"), GetParam().caption);
}

// The rule reads fixed places and parses nothing, so odd spellings come out as they fall.
INSTANTIATE_TEST_SUITE_P(FileVersions, CaptionRule,
                         ::testing::Values(CaptionCase{"2, 3, 4, 0", "V2.34"},
                                           CaptionCase{"10, 3, 4, 0", "V10.34"},
                                           CaptionCase{"2,3,4,0", "V2.,0"},
                                           CaptionCase{"2, 10, 4, 0", "V2.1 "},
                                           CaptionCase{"2", "V2."}, CaptionCase{"", "V."}));

// Calls the rule directly, without files, on texts too short to have the later places: "1," has a
// comma but nothing behind it, so only the part before it appears.
TEST(ShortVersionText, NeverShorterThanTheBareSeparator) {
  EXPECT_EQ(ShortVersionText(""), "V.");
  EXPECT_EQ(ShortVersionText("1"), "V1.");
  EXPECT_EQ(ShortVersionText("12"), "V12.");
  EXPECT_EQ(ShortVersionText("1,"), "V1.");
}

TEST_F(VersionFiles, NoFileGivesTheBareSeparator) {
  VersionInfo info;
  EXPECT_FALSE(info.Open("quandelscope.exe"));
  EXPECT_EQ(VersionCaption(info), "V.");
  EXPECT_EQ("Quandelscope " + VersionCaption(info), "Quandelscope V.");
}

TEST_F(VersionFiles, AFileWithoutBlockGivesTheBareSeparator) {
  // The temporary stream is destroyed at the end of this statement, which flushes the file before
  // it is looked for.
  std::ofstream(first_ / "quandelscope.exe") << "#!/bin/sh\necho no resources here\n";
  EXPECT_EQ(CaptionOf("quandelscope.exe"), "V.");
}

// After a failed open the holder must still answer queries, with empty text.
TEST_F(VersionFiles, AFailedOpenLeavesNoBlockBehind) {
  VersionInfo info;
  EXPECT_FALSE(info.Open("quandelscope.exe"));
  EXPECT_EQ(info.Block, nullptr);
  EXPECT_EQ(info.Translation, 0u);
  EXPECT_EQ(info.QueryString("FileVersion"), "");
  EXPECT_EQ(info.QueryString("ProductName"), "");
}

TEST_F(VersionFiles, AFileWhoseBlockHasNoTranslationListFailsToOpen) {
  // The block as a sibling's tool might write it: string table, no VarFileInfo. Cut the
  // VarFileInfo node off the end and mend the root's length.
  std::vector<std::uint8_t> block = win::BuildVersionBlock(Contents("2, 3, 4, 0"));
  const std::u16string key = u"VarFileInfo";
  // The search runs over bytes, so the UTF-16 key is viewed as its 22 bytes, without the
  // terminator.
  const auto* key_bytes = reinterpret_cast<const std::uint8_t*>(key.data());
  const auto at = std::search(block.begin(), block.end(), key_bytes, key_bytes + key.size() * 2);
  // Stepping back from the match is valid only if the key was found.
  ASSERT_NE(at, block.end());
  // A node starts with three 16-bit words, its length, value length and type, ahead of the key.
  // Cutting six bytes before the key removes the whole node.
  block.erase(at - 6, block.end());
  // The root's length is its first 16-bit word, low byte first. Left as it was, it would claim
  // more bytes than remain, and the open could fail for that reason instead of the missing
  // translation.
  block[0] = static_cast<std::uint8_t>(block.size() & 0xFF);
  block[1] = static_cast<std::uint8_t>(block.size() >> 8);
  WriteFile(first_ / "quandelscope.exe", block);

  VersionInfo info;
  EXPECT_FALSE(info.Open("quandelscope.exe"));
  EXPECT_EQ(info.Block, nullptr);
  EXPECT_EQ(VersionCaption(info), "V.");
}

// Language and code page differ from the defaults, so a fixed 040704B0 would not pass. The
// language goes in the high half: 0x0409 and 0x04E4 give 0x040904E4. A string the block lacks
// reads as empty.
TEST_F(VersionFiles, OpenTakesTheTranslationFromTheBlock) {
  WriteFile(first_ / "quandelscope.exe",
            win::BuildVersionBlock(Contents("3, 1, 4, 1", 0x0409, 0x04E4)));
  VersionInfo info;
  ASSERT_TRUE(info.Open("quandelscope.exe"));
  EXPECT_EQ(info.Translation, 0x040904E4u);
  EXPECT_EQ(info.QueryString("FileVersion"), "3, 1, 4, 1");
  EXPECT_EQ(info.QueryString("ProductName"), "Quandelscope");
  EXPECT_EQ(info.QueryString("CompanyName"), "");
  // Release must bring the holder to the same state as a failed open.
  info.Release();
  EXPECT_EQ(info.Block, nullptr);
  EXPECT_EQ(info.Translation, 0u);
  EXPECT_EQ(info.QueryString("FileVersion"), "");
}

// The program's caption is read once for the process: the start asks for it twice. A name
// that comes to stand for another file reads that one; no file leaves nothing behind.
TEST_F(VersionFiles, TheProgramsCaptionIsReadOnceForTheFileFound) {
  EXPECT_EQ(ProgramVersionCaption("quandelscope.exe"), "V.");
  // Only the bare name exists now, so the request for the .exe name falls back to it. The earlier
  // miss must not be remembered.
  WriteProgram(first_ / "quandelscope", "2, 3, 4, 0");
  EXPECT_EQ(ProgramVersionCaption("quandelscope.exe"), "V2.34");
  // The same file, changed under the running program: the first reading stands.
  WriteProgram(first_ / "quandelscope", "5, 6, 7, 0");
  EXPECT_EQ(ProgramVersionCaption("quandelscope.exe"), "V2.34");
  // The .exe file now comes before the bare one, so the same request leads to a different file and
  // is read afresh.
  WriteProgram(first_ / "quandelscope.exe", "8, 2, 2, 0");
  EXPECT_EQ(ProgramVersionCaption("quandelscope.exe"), "V8.22");
  // The bare file gives its present content, not the V2.34 read from it earlier under the other
  // name.
  EXPECT_EQ(ProgramVersionCaption("quandelscope"), "V5.67");
}

// The test program links the block that res/ builds into the programs, so its own file
// carries it.
TEST(TheProgramsVersionBlock, ReadsAsTheCaptionExpects) {
  // The link gives an absolute path, so this test needs neither the fixture nor its search
  // directories.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  VersionInfo info;
  ASSERT_TRUE(info.Open(self.c_str()));
  EXPECT_EQ(info.Translation, 0x040704B0u);
  EXPECT_EQ(info.QueryString("FileVersion"), "2, 3, 4, 0");
  EXPECT_EQ(info.QueryString("OriginalFilename"), "quandelscope.exe");
  EXPECT_EQ("Quandelscope " + VersionCaption(info), "Quandelscope V2.34");
}

// ---- Which file a name stands for ----

TEST_F(VersionFiles, AreLookedForAsXExeThenXInEachDirectoryInTurn) {
  // Program files in the first or the second search directory, with their versions.
  struct Program {
    int directory;  // 0: first, 1: second
    const char* name;
    const char* file_version;
  };
  struct Case {
    const char* what;
    std::vector<Program> programs;
    const char* looked_for;
    std::optional<Program> found;  // versions of `programs`; none: no file
    const char* caption;
  };
  // The two names in the first directory carry different versions, so the caption shows which was
  // read. The .exe files in the two directories share one version and are told apart by the
  // expected path.
  const Program exe_first{0, "quandelscope.exe", "7, 1, 1, 0"};
  const Program bare_first{0, "quandelscope", "8, 2, 2, 0"};
  const Program exe_second{1, "quandelscope.exe", "7, 1, 1, 0"};
  const Case cases[] = {
      {"the exe name before the bare name in one directory",
       {exe_first, bare_first},
       "quandelscope.exe",
       exe_first,
       "V7.11"},
      {"the bare name stands in for the exe name",
       {bare_first},
       "quandelscope.exe",
       bare_first,
       "V8.22"},
      {"an earlier directory wins over the exe name in a later one",
       {bare_first, exe_second},
       "quandelscope.exe",
       bare_first,
       "V8.22"},
      {"later directories are searched too", {exe_second}, "quandelscope.exe", exe_second, "V7.11"},
      {"a name without .exe is taken as it stands",
       {{0, "tool.exe", "7, 1, 1, 0"}},
       "tool",
       std::nullopt,
       "V."},
  };
  const fs::path directories[] = {first_, second_};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one fixture, so files of the previous case must go first or they could be
    // found in place of this one's.
    for (const fs::path& d : directories)
      for (const auto& entry : fs::directory_iterator(d)) fs::remove_all(entry.path());
    for (const Program& p : c.programs)
      WriteProgram(directories[p.directory] / p.name, p.file_version);
    // The expectation is a full path, or nothing when no file should be found, and is compared
    // directly with the optional result.
    const std::optional<fs::path> expected =
        c.found ? std::optional(directories[c.found->directory] / c.found->name) : std::nullopt;
    EXPECT_EQ(win::FindVersionFile(c.looked_for), expected);
    EXPECT_EQ(CaptionOf(c.looked_for), c.caption);
  }
}

TEST_F(VersionFiles, ADirectoryNamedLikeTheProgramIsNoFile) {
  // The entry exists under the preferred name, so a mere check for existence would stop here
  // instead of going on to the bare file.
  fs::create_directory(first_ / "quandelscope.exe");
  WriteProgram(first_ / "quandelscope", "8, 2, 2, 0");
  EXPECT_EQ(win::FindVersionFile("quandelscope.exe"), first_ / "quandelscope");
}

TEST_F(VersionFiles, APathIsTakenAsThePathWithTheSameFallback) {
  // This subdirectory is not itself searched, so the file can be reached only through the path
  // given.
  const fs::path elsewhere = second_ / "sub";
  fs::create_directory(elsewhere);
  WriteProgram(elsewhere / "quandelscope", "8, 2, 2, 0");
  EXPECT_EQ(CaptionOf((elsewhere / "quandelscope.exe").c_str()), "V8.22");
}

// ---- The block format in a file ----

TEST_F(VersionFiles, ASignatureWithoutABlockBehindItIsPassedOver) {
  std::vector<std::uint8_t> bytes(win::kVersionBlockSignature.begin(),
                                  win::kVersionBlockSignature.end());
  // The length claims 64 bytes, but the real block starts right after these four. A search that
  // skipped the claimed length would miss its signature, so it has to go on from close behind the
  // rejected one.
  bytes.insert(bytes.end(), {0x40, 0x00, 0x00, 0x00});  // a length, then no block
  const std::vector<std::uint8_t> real =
      win::EmbeddableVersionBlock(win::BuildVersionBlock(Contents("5, 6, 7, 0")));
  bytes.insert(bytes.end(), real.begin(), real.end());
  WriteBytes(first_ / "quandelscope.exe", bytes);
  EXPECT_EQ(CaptionOf("quandelscope.exe"), "V5.67");
}

TEST_F(VersionFiles, ABlockCutShortByTheEndOfTheFileIsNone) {
  std::vector<std::uint8_t> bytes =
      win::EmbeddableVersionBlock(win::BuildVersionBlock(Contents("5, 6, 7, 0")));
  // The start of the block stays intact while its end is missing; a size of 0 is the answer for no
  // block.
  bytes.resize(bytes.size() - 10);
  WriteBytes(first_ / "quandelscope.exe", bytes);
  EXPECT_EQ(win::GetFileVersionInfoSizeA("quandelscope.exe", nullptr), 0u);
}

TEST_F(VersionFiles, ABlockFarIntoALargeFileIsFound) {
  // Beyond the first read of the file, and with the signature across a read boundary.
  std::vector<std::uint8_t> bytes(256 * 1024 - 7, 0x00);
  const std::vector<std::uint8_t> real =
      win::EmbeddableVersionBlock(win::BuildVersionBlock(Contents("9, 8, 7, 0")));
  bytes.insert(bytes.end(), real.begin(), real.end());
  WriteBytes(first_ / "quandelscope.exe", bytes);
  EXPECT_EQ(CaptionOf("quandelscope.exe"), "V9.87");
}

TEST_F(VersionFiles, TheFunctionsAnswerAsTheirCallersExpect) {
  WriteProgram(first_ / "quandelscope.exe", "2, 3, 4, 0");
  // A nonzero start value makes it visible that the call sets the handle to 0.
  std::uint32_t handle = 99;
  const std::uint32_t size = win::GetFileVersionInfoSizeA("quandelscope.exe", &handle);
  ASSERT_GT(size, 0u);
  EXPECT_EQ(handle, 0u);

  std::vector<std::uint8_t> buffer(size);
  // A buffer one byte too small is refused, so callers must pass at least the size reported above.
  EXPECT_FALSE(win::GetFileVersionInfoA("quandelscope.exe", 0, size - 1, buffer.data()));
  ASSERT_TRUE(win::GetFileVersionInfoA("quandelscope.exe", 0, size, buffer.data()));

  void* value = nullptr;
  std::uint32_t length = 0;
  ASSERT_TRUE(win::VerQueryValueA(buffer.data(), "\\", &value, &length));
  EXPECT_EQ(length, 52u);
  std::uint32_t fixed[13] = {};
  // The value points to bytes inside the buffer, so it is copied into 32-bit words rather than
  // read through a cast pointer. The 52 bytes are 13 such words.
  std::memcpy(fixed, value, sizeof fixed);
  EXPECT_EQ(fixed[0], 0xFEEF04BDu);
  EXPECT_EQ(fixed[2], 0x00020003u);  // 2.3
  EXPECT_EQ(fixed[3], 0x00040000u);  // .4.0

  // Keys in any case; the string table's key is written in capitals.
  ASSERT_TRUE(win::VerQueryValueA(buffer.data(), "\\StringFileInfo\\040704B0\\FILEVERSION", &value,
                                  &length));
  EXPECT_STREQ(static_cast<const char*>(value), "2, 3, 4, 0");
  // The length counts the terminator: ten characters and one zero.
  EXPECT_EQ(length, 11u);
  EXPECT_FALSE(win::VerQueryValueA(buffer.data(), "\\StringFileInfo\\04090000\\FileVersion", &value,
                                   &length));
  // The table key here differs only in case, which is accepted, so the failure comes from the
  // shortened name: a prefix of a key is no match.
  EXPECT_FALSE(win::VerQueryValueA(buffer.data(), "\\StringFileInfo\\040704b0\\FileVersio", &value,
                                   &length));
}

TEST_F(VersionFiles, TextsOutsideAsciiComeBackAsUtf8) {
  win::VersionBlockContents contents = Contents("2, 3, 4, 0");
  // Each ü takes two bytes in UTF-8 but one unit in UTF-16, so lengths differ between the two
  // forms. The other strings are read again below to show that they are still found.
  contents.strings.push_back({"FileDescription", "Prüfprogramm für Brenner"});
  WriteFile(first_ / "quandelscope.exe", win::BuildVersionBlock(contents));
  VersionInfo info;
  ASSERT_TRUE(info.Open("quandelscope.exe"));
  EXPECT_EQ(info.QueryString("FileDescription"), "Prüfprogramm für Brenner");
  EXPECT_EQ(info.QueryString("FileVersion"), "2, 3, 4, 0");
  EXPECT_EQ(info.QueryString("ProductName"), "Quandelscope");
}

// Reads only: where this test process looks for bare names by default.
TEST(VersionSearchDirectoriesOfTheRealProcess, ProgramDirectoryThenWorkingDirectoryThenPath) {
  const std::vector<fs::path> directories = win::VersionSearchDirectories();
  // At least two entries must exist before they are indexed. The fixture is not used, since it
  // replaces the default list under test.
  ASSERT_GE(directories.size(), 2u);
  EXPECT_EQ(directories[0], fs::read_symlink("/proc/self/exe").parent_path());
  EXPECT_EQ(directories[1], fs::current_path());
}

}  // namespace
