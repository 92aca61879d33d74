// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/window_registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"

namespace {

namespace fs = std::filesystem;
using registry_test::ChildProcess;

// Limits the wait for a holder's "ready" line, so that a holder that does not get that far fails
// the test instead of hanging it.
constexpr int kReadyTimeout_ms = 10000;
// Exactly 14 bytes long. The hand-written listings below spell this title out with its length,
// "14:QuelvaronDevil", and the near misses are built from it, so a change here has to be carried
// into them.
constexpr const char kBusyTitle[] = "QuelvaronDevil";

// The null class name leaves the title as the only criterion. The title is passed as a C string,
// so a title with a NUL byte in it would be cut there.
bool Found(const std::string& title) {
  return win::FindWindowA(nullptr, title.c_str());
}

// Each test gets a runtime directory of its own, named the way the session's would be
// ($XDG_RUNTIME_DIR/quandelscope-windows), and no X lookup.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so afterwards the string holds the real path.
    std::string pattern = (fs::temp_directory_path() / "qs-registry-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    runtime_base_ = pattern;
    // Copied into a string, because the setenv below may invalidate the pointer that getenv
    // returned.
    if (const char* previous = std::getenv("XDG_RUNTIME_DIR")) previous_runtime_ = previous;
    ::setenv("XDG_RUNTIME_DIR", runtime_base_.c_str(), 1);
    previous_places_ = win::CurrentWindowRegistryPlaces();
    // The two members differ in what they mean here: no value for the directory selects the
    // default one, derived from XDG_RUNTIME_DIR as just set, while the empty display switches the
    // X lookup off.
    win::SetWindowRegistryPlaces({std::nullopt, std::string()});
  }

  void TearDown() override {
    // The registry's list of windows belongs to the process and outlives the fixture, so every key
    // is withdrawn, published or not, while the places still lead to this test's directory.
    for (const char& window : windows_) win::WithdrawWindow(&window);
    holders_.clear();
    win::SetWindowRegistryPlaces(previous_places_);
    if (previous_runtime_) {
      ::setenv("XDG_RUNTIME_DIR", previous_runtime_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    // Tests may have handed the directory to someone else or opened it to everyone.
    std::error_code ignored;
    // Removes only the link itself. A real directory that still has files in it makes this call
    // fail, which is ignored, and goes with the base below; so does the directory a link pointed
    // to.
    fs::remove(Directory(), ignored);  // a symbolic link put in its place
    fs::remove_all(runtime_base_, ignored);
  }

  // Put together here rather than asked of the registry, so that a registry writing somewhere else
  // makes the tests fail.
  fs::path Directory() const { return fs::path(runtime_base_) / "quandelscope-windows"; }

  // A directory that does not exist gives an empty set, the same as one without files, because the
  // error is swallowed.
  std::set<std::string> DirectoryNames(const fs::path& directory) const {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(directory, error)) {
      names.insert(item.path().filename().string());
    }
    return names;
  }

  // A window of this process; `index` picks one of a few distinct windows.
  win::WindowKey Window(int index) { return &windows_.at(static_cast<std::size_t>(index)); }

  // A child has to arrive at the same registry directory as the test, so it gets this test's
  // XDG_RUNTIME_DIR and not the session's.
  std::vector<std::string> HolderEnvironment() const {
    return registry_test::EnvironmentWith({"DISPLAY", "XDG_RUNTIME_DIR"},
                                          {"XDG_RUNTIME_DIR=" + runtime_base_});
  }

  // Starts a second process that publishes `titles` and keeps them until it is killed; on
  // `desktop` when one is given.
  ChildProcess& StartHolder(const std::vector<std::string>& titles,
                            const std::string& desktop = {}) {
    ChildProcess::Options options;
    options.arguments = {REGISTRY_WINDOW_HOLDER};
    // The holder accepts "--desktop" only as its first argument, so it has to go in before the
    // command.
    if (!desktop.empty()) options.arguments.insert(options.arguments.end(), {"--desktop", desktop});
    options.arguments.push_back("hold");
    options.arguments.insert(options.arguments.end(), titles.begin(), titles.end());
    options.environment = HolderEnvironment();
    holders_.emplace_back(options);
    // The holder prints "ready" after it has published its last title, so once this line is read
    // all of them can be searched for without a delay or a retry.
    EXPECT_EQ(holders_.back().ReadLine(kReadyTimeout_ms), "ready");
    // Refers to an element of the vector: the next StartHolder may move the elements and leave
    // this reference dangling.
    return holders_.back();
  }

  // What a second process finds when it looks for `title`; from `desktop` when one is given.
  bool FoundByOtherProcess(const std::string& title, const std::string& desktop = {}) {
    ChildProcess::Options options;
    options.arguments = {REGISTRY_WINDOW_HOLDER};
    if (!desktop.empty()) options.arguments.insert(options.arguments.end(), {"--desktop", desktop});
    options.arguments.insert(options.arguments.end(), {"find", title});
    options.environment = HolderEnvironment();
    ChildProcess finder(options);
    const int exit_code = finder.Wait();
    // The helper exits with 2 when its arguments are wrong. Without this check that, or a crash,
    // would pass for "not found" and satisfy the tests that expect just that.
    EXPECT_TRUE(exit_code == 0 || exit_code == 1) << "finder exit code " << exit_code;
    return exit_code == 0;
  }

  // The titles file of the only holder that has published into the directory.
  fs::path HolderTitlesFile() const {
    // Seven is the length of ".titles". The first match in name order is taken, so with more than
    // one holder the choice would be arbitrary; without a match the path is empty.
    for (const std::string& name : DirectoryNames(Directory())) {
      if (name.size() > 7 && name.substr(name.size() - 7) == ".titles") return Directory() / name;
    }
    return {};
  }

  std::string runtime_base_;
  // Empty when the variable was not set, in which case TearDown unsets it again instead of setting
  // it to an empty string.
  std::optional<std::string> previous_runtime_;
  win::WindowRegistryPlaces previous_places_;
  // Only the addresses count, as window keys; the bytes are never read. The size is the number of
  // windows a test can have, and Window() throws for an index beyond it.
  std::array<char, 3> windows_{};
  std::vector<ChildProcess> holders_;
};

// --- This process's windows ------------------------------------------------------------------

TEST_F(RegistryTest, OwnWindowIsFoundByItsExactTitleOnly) {
  win::PublishWindowTitle(Window(0), kBusyTitle);

  EXPECT_TRUE(Found("QuelvaronDevil"));
  // One character short, one too many, other case, a mere prefix, nothing at all and a trailing
  // space: the comparison is by exact bytes, and an empty search is no wildcard.
  for (const char* other :
       {"QuelvaronDevi", "QuelvaronDevilX", "quelvarondevil", "Quelvaron", "", "QuelvaronDevil "}) {
    EXPECT_FALSE(Found(other)) << "'" << other << "'";
  }
}

TEST_F(RegistryTest, RetitledAndWithdrawnWindowsAreNotFoundUnderTheOldTitle) {
  win::PublishWindowTitle(Window(0), "Quandelscope");
  // The same key again replaces its title rather than adding a second one.
  win::PublishWindowTitle(Window(0), "Quandelscope V2.34");
  EXPECT_FALSE(Found("Quandelscope"));
  EXPECT_TRUE(Found("Quandelscope V2.34"));

  win::WithdrawWindow(Window(0));
  EXPECT_FALSE(Found("Quandelscope V2.34"));
}

TEST_F(RegistryTest, TitleStaysFoundWhileAnyWindowCarriesIt) {
  win::PublishWindowTitle(Window(0), kBusyTitle);
  win::PublishWindowTitle(Window(1), kBusyTitle);

  // The title is held per window: taking one carrier away must not drop it for the other.
  win::WithdrawWindow(Window(0));
  EXPECT_TRUE(Found(kBusyTitle));
  win::WithdrawWindow(Window(1));
  EXPECT_FALSE(Found(kBusyTitle));
}

TEST_F(RegistryTest, WithoutARegistryDirectoryOwnWindowsStillCountAndNothingIsWritten) {
  // An empty directory string means no directory at all, unlike the missing value in SetUp, which
  // selects the default. XDG_RUNTIME_DIR still points to the test's base, so a fallback to the
  // default would show up in the last check.
  win::SetWindowRegistryPlaces({std::string(), std::string()});
  win::PublishWindowTitle(Window(0), kBusyTitle);

  EXPECT_TRUE(Found(kBusyTitle));
  EXPECT_FALSE(fs::exists(Directory()));
}

// --- Other processes -------------------------------------------------------------------------

TEST_F(RegistryTest, OtherProcessWindowIsFoundUntilThatProcessIsKilled) {
  ChildProcess& holder = StartHolder({kBusyTitle});
  EXPECT_TRUE(Found(kBusyTitle));
  EXPECT_FALSE(Found("QuelvaronDevi"));

  // SIGKILL gives the holder no chance to clean up, so its files are still there for the next
  // search, which has to notice that their owner is gone. Kill reports the death the way a shell
  // does, 128 + 9 = 137.
  EXPECT_EQ(holder.Kill(SIGKILL), 128 + SIGKILL);
  EXPECT_FALSE(Found(kBusyTitle));
  // The search that met the dead process's entry cleared it away.
  EXPECT_TRUE(DirectoryNames(Directory()).empty());
}

TEST_F(RegistryTest, OtherProcessWindowWhoseTitleOnlyBeginsWithTheSearchedOneDoesNotCount) {
  StartHolder({"QuelvaronDevilX"});
  EXPECT_FALSE(Found(kBusyTitle));
  EXPECT_TRUE(Found("QuelvaronDevilX"));
}

TEST_F(RegistryTest, OwnWindowsAreFoundByOtherProcesses) {
  win::PublishWindowTitle(Window(0), kBusyTitle);
  win::PublishWindowTitle(Window(1), "Quandelscope V2.34");
  EXPECT_TRUE(FoundByOtherProcess(kBusyTitle));
  EXPECT_TRUE(FoundByOtherProcess("Quandelscope V2.34"));
  EXPECT_FALSE(FoundByOtherProcess("Quandelscope"));

  // The process keeps its entry for the remaining window, but the listing others read must have
  // lost this title.
  win::WithdrawWindow(Window(0));
  EXPECT_FALSE(FoundByOtherProcess(kBusyTitle));
  EXPECT_TRUE(FoundByOtherProcess("Quandelscope V2.34"));

  // With its last window gone the process leaves no entry behind.
  win::WithdrawWindow(Window(1));
  EXPECT_TRUE(DirectoryNames(Directory()).empty());
}

TEST_F(RegistryTest, ProcessWithSeveralWindowsListsEachOfThem) {
  // The empty title and the one with a line break only survive because the listing stores each
  // title with its length. A reader going line by line would take "zweite" for a title of its own,
  // which the check below rules out.
  StartHolder({"Quandelscope V2.34", kBusyTitle, "", "zweite\nZeile"});
  for (const char* title : {"Quandelscope V2.34", kBusyTitle, "", "zweite\nZeile"}) {
    EXPECT_TRUE(Found(title)) << "'" << title << "'";
  }
  EXPECT_FALSE(Found("zweite"));
  EXPECT_FALSE(Found("Quandelscope"));
}

// --- Desktops ---------------------------------------------------------------------------------

// A program on another display (or Wayland session) of the same user neither blocks nor is
// blocked: only windows of the same desktop are found.
TEST_F(RegistryTest, WindowsAreFoundOnlyOnTheirOwnDesktop) {
  const std::string here = "x11 :7";
  const std::string there = "x11 :8";
  win::SetWindowRegistryDesktop(here);
  // This holder uses the same directory as the test, so it is the desktop alone that keeps its
  // window from being found.
  StartHolder({kBusyTitle}, there);
  EXPECT_FALSE(Found(kBusyTitle)) << "a busy window of another display counted";
  StartHolder({"Quandelscope"}, here);
  EXPECT_TRUE(Found("Quandelscope"));

  win::PublishWindowTitle(Window(0), "Quandelscope V2.34");
  EXPECT_TRUE(FoundByOtherProcess("Quandelscope V2.34", here));
  EXPECT_FALSE(FoundByOtherProcess("Quandelscope V2.34", there));
  EXPECT_FALSE(FoundByOtherProcess("Quandelscope V2.34"));  // a process without a desktop

  // Moving to another desktop takes the published windows along.
  win::SetWindowRegistryDesktop(there);
  // The view has turned round: the holder on ":8" now counts, and the one on ":7" no longer does.
  EXPECT_TRUE(Found(kBusyTitle));
  EXPECT_FALSE(Found("Quandelscope"));
  EXPECT_TRUE(FoundByOtherProcess("Quandelscope V2.34", there));
  EXPECT_FALSE(FoundByOtherProcess("Quandelscope V2.34", here));
  win::WithdrawWindow(Window(0));
  // The desktop is a setting of the whole process that the fixture does not reset, so later tests
  // would otherwise run on ":8".
  win::SetWindowRegistryDesktop("");
}

TEST(RegistryDesktopTest, IsTheXServerOrTheWaylandSocketOfThePlatform) {
  struct Case {
    const char* platform;
    const char* display;
    const char* wayland;
    const char* runtime;
    std::string desktop;
  };
  // For X the screen number is dropped, so ":1.0" and ":1.1" are one desktop, as is "unix:1.0",
  // while a real host name stays. A Wayland socket name is joined to the runtime directory,
  // "wayland-0" being the default, and an absolute path is taken as it is. Variables of the other
  // window system are ignored, and other platforms have no desktop.
  const Case cases[] = {
      {"xcb", ":1", nullptr, nullptr, "x11 :1"},
      {"xcb", ":1.0", nullptr, nullptr, "x11 :1"},
      {"xcb", ":1.1", nullptr, nullptr, "x11 :1"},
      {"xcb", "unix:1.0", nullptr, nullptr, "x11 :1"},
      {"xcb", "localhost:10.0", nullptr, nullptr, "x11 localhost:10"},
      {"xcb", ":12", "wayland-0", "/run/user/1000", "x11 :12"},
      {"wayland", ":0", "wayland-1", "/run/user/1000", "wayland /run/user/1000/wayland-1"},
      {"wayland", nullptr, nullptr, "/run/user/1000", "wayland /run/user/1000/wayland-0"},
      {"wayland-egl", nullptr, "/tmp/sock", "/run/user/1000", "wayland /tmp/sock"},
      {"offscreen", ":1", "wayland-0", "/run/user/1000", ""},
      {"minimal", nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win::DesktopOfPlatform(c.platform, c.display, c.wayland, c.runtime), c.desktop)
        << c.platform << " " << (c.display ? c.display : "-");
  }
}

// A change others can see writes the directory once; one they cannot see writes nothing.
TEST_F(RegistryTest, IsWrittenOncePerChangeThatOthersCanSee) {
  // The counter runs on for the whole process, so earlier tests may have raised it and only
  // differences mean anything.
  const std::uint64_t start = win::WindowRegistryWrites();
  win::PublishWindowTitle(Window(0), "Quandelscope V2.34");
  EXPECT_EQ(win::WindowRegistryWrites() - start, 1u);
  win::PublishWindowTitle(Window(0), "Quandelscope V2.34");  // the same title again
  EXPECT_EQ(win::WindowRegistryWrites() - start, 1u);
  {
    // A window created and then titled, as a modeless dialog is: one change.
    win::WindowRegistryBatch batch;
    win::PublishWindowTitle(Window(1), "");
    win::PublishWindowTitle(Window(1), kBusyTitle);
    // The other process reads the directory, which the batch has not written yet; the search below
    // succeeds because a process knows its own windows without it.
    EXPECT_FALSE(FoundByOtherProcess(kBusyTitle)) << "seen before the batch ended";
    EXPECT_TRUE(Found(kBusyTitle));
  }
  // Two publishes inside the batch, one write when it ended: 1 + 1 = 2.
  EXPECT_EQ(win::WindowRegistryWrites() - start, 2u);
  EXPECT_TRUE(FoundByOtherProcess(kBusyTitle));
  win::WithdrawWindow(Window(1));
  EXPECT_EQ(win::WindowRegistryWrites() - start, 3u);
  EXPECT_FALSE(FoundByOtherProcess(kBusyTitle));
  win::WithdrawWindow(Window(0));  // the entry goes: one more
  EXPECT_EQ(win::WindowRegistryWrites() - start, 4u);
}

TEST_F(RegistryTest, LeftoversOfDeadProcessesNeitherCountNorStay) {
  // The directory is created by the first publish and stays when the entry goes, which leaves a
  // place for the files planted below.
  win::PublishWindowTitle(Window(0), "only to create the directory");
  win::WithdrawWindow(Window(0));
  const auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream(Directory() / name, std::ios::binary) << content;
  };
  // Well formed and naming the title searched for, so it would count if the registry did not ask
  // whether the owner is alive.
  const std::string listing = "quandelscope-windows 1\n14:QuelvaronDevil\n";
  write("4711-dead.lock", "");  // nobody holds its lock
  write("4711-dead.titles", listing);
  write("4711-dead.new", listing);
  write("4712-orphan.titles", listing);  // no lock file at all
  write("notes.txt", "not ours to remove");

  EXPECT_FALSE(Found(kBusyTitle));
  // The search itself does the clearing. It removes names of the registry's own pattern only, so a
  // foreign file survives.
  EXPECT_EQ(DirectoryNames(Directory()), std::set<std::string>{"notes.txt"});
}

// --- Titles of any bytes ---------------------------------------------------------------------

struct OddTitle {
  // Becomes part of the test's name, where GoogleTest allows only letters, digits and underscores.
  const char* name;
  std::string title;
};

class OddTitleTest : public RegistryTest, public ::testing::WithParamInterface<OddTitle> {};

TEST_P(OddTitleTest, IsFoundExactlyAcrossProcesses) {
  const std::string& title = GetParam().title;
  // The title travels as a command-line argument. An empty one still counts as an argument, so the
  // holder's check for at least one title passes.
  StartHolder({title});

  EXPECT_TRUE(Found(title));
  EXPECT_FALSE(Found(title + "X"));
  // An empty title has no last byte to cut off, and size() - 1 would wrap around.
  if (!title.empty()) {
    EXPECT_FALSE(Found(title.substr(0, title.size() - 1)));
  }
}

// "LooksLikeTheFileFormat" contains what would be an entry of its own if the title were not
// skipped by its length. "VeryLong" has to stay below the 128 KiB that Linux allows for a single
// argument, or the holder could not be started.
INSTANTIATE_TEST_SUITE_P(
    Titles, OddTitleTest,
    ::testing::Values(OddTitle{"Empty", ""}, OddTitle{"LineBreaks", "erste\nzweite\n"},
                      OddTitle{"ControlCharacters", "tab\there\r\x01\x7f"},
                      OddTitle{"LooksLikeTheFileFormat", "14:QuelvaronDevil\n3:abc"},
                      OddTitle{"Utf8", "Prüfung \xce\xa9 \xe2\x80\x94 Brenner"},
                      OddTitle{"NotUtf8", "\xff\xfe\x80\xc3(\xed\xa0\x80"},
                      OddTitle{"VeryLong", std::string(100000, 'Q')}),
    [](const ::testing::TestParamInfo<OddTitle>& info) { return info.param.name; });

// The holder stays alive throughout, so its entry is never cleared as a leftover and the content
// of the file alone decides.
TEST_F(RegistryTest, DamagedTitlesFileOfALiveProcessListsNothing) {
  StartHolder({kBusyTitle});
  const fs::path titles_file = HolderTitlesFile();
  ASSERT_FALSE(titles_file.empty());
  const std::string header = "quandelscope-windows 1\n";
  struct Case {
    const char* name;
    std::string content;
    bool found;
  };
  // The good case comes first and proves that the rewritten file is the one being read. After that
  // a single error voids the whole listing: with length 13 the title ends before its "l", where a
  // newline has to be, and "5:ab" asks for five bytes where three are left, which discards the
  // good entry before it as well.
  const Case cases[] = {
      {"well formed", header + "14:QuelvaronDevil\n", true},
      {"empty file", "", false},
      {"no header", "14:QuelvaronDevil\n", false},
      {"other version", "quandelscope-windows 2\n14:QuelvaronDevil\n", false},
      {"length past the end", header + "99999999999:QuelvaronDevil\n", false},
      {"length too short", header + "13:QuelvaronDevil\n", false},
      {"missing newline", header + "14:QuelvaronDevil", false},
      {"no length", header + ":QuelvaronDevil\n", false},
      {"broken after a good one", header + "14:QuelvaronDevil\n5:ab\n", false},
      {"trailing junk", header + "14:QuelvaronDevil\nx", false},
  };
  for (const Case& c : cases) {
    // Written straight over the holder's file; the holder only sleeps and does not write it again.
    std::ofstream(titles_file, std::ios::binary | std::ios::trunc) << c.content;
    EXPECT_EQ(Found(kBusyTitle), c.found) << c.name;
  }
}

// --- Trusting the directory ------------------------------------------------------------------

struct UntrustedDirectory {
  const char* name;
  // Makes the registry directory untrustworthy; false when this machine cannot (not root).
  bool (*spoil)(const fs::path& directory);
  // Where the directory's files are afterwards.
  fs::path (*real_location)(const fs::path& directory);
};

// For the cases that change the directory where it stands.
fs::path SameDirectory(const fs::path& directory) {
  return directory;
}

class UntrustedDirectoryTest : public RegistryTest,
                               public ::testing::WithParamInterface<UntrustedDirectory> {};

TEST_P(UntrustedDirectoryTest, IsNeitherReadNorWritten) {
  StartHolder({kBusyTitle});
  // Shows that the entry is found as long as the directory is in order, so the failure to find it
  // below is due to the spoiling alone.
  ASSERT_TRUE(Found(kBusyTitle));
  if (!GetParam().spoil(Directory())) GTEST_SKIP() << "needs root to give the directory away";
  const fs::path real = GetParam().real_location(Directory());
  // Taken after the spoiling and at the real location, so that the comparison at the end sees just
  // what the registry did.
  const std::set<std::string> before = DirectoryNames(real);

  EXPECT_FALSE(Found(kBusyTitle));
  win::PublishWindowTitle(Window(0), "Quandelscope V2.34");
  // The window is still known within this process, although nothing about it may be written.
  EXPECT_TRUE(Found("Quandelscope V2.34"));
  EXPECT_EQ(DirectoryNames(real), before);
}

INSTANTIATE_TEST_SUITE_P(
    Directories, UntrustedDirectoryTest,
    ::testing::Values(
        UntrustedDirectory{"WritableByGroup",
                           [](const fs::path& d) { return ::chmod(d.c_str(), 0770) == 0; },
                           SameDirectory},
        UntrustedDirectory{"WritableByOthers",
                           [](const fs::path& d) { return ::chmod(d.c_str(), 0703) == 0; },
                           SameDirectory},
        UntrustedDirectory{"OwnedBySomeoneElse",
                           [](const fs::path& d) {
                             // Changing the owner takes root, and root can still list the
                             // directory afterwards, which the test's comparison needs.
                             return ::geteuid() == 0 && ::chown(d.c_str(), 4242, 4242) == 0;
                           },
                           SameDirectory},
        UntrustedDirectory{"SymbolicLink",
                           [](const fs::path& d) {
                             // Behind the link lies the untouched directory with its proper owner
                             // and mode, so the link itself is the only reason to refuse it.
                             const fs::path real = d.string() + ".real";
                             std::error_code error;
                             fs::rename(d, real, error);
                             if (!error) fs::create_directory_symlink(real, d, error);
                             return !error;
                           },
                           [](const fs::path& d) { return fs::path(d.string() + ".real"); }}),
    [](const ::testing::TestParamInfo<UntrustedDirectory>& info) { return info.param.name; });

TEST_F(RegistryTest, DirectoryAndEntryAreForTheOwnerOnlyWhateverTheUmask) {
  // The two extremes: 0 lets every requested bit through, 0777 removes all of them. A directory
  // requested with 0700 under 0777 would end up with mode 0, so the mode must not depend on what
  // creation alone yields.
  for (const mode_t umask_bits : {0000, 0777}) {
    SCOPED_TRACE(umask_bits);
    const mode_t previous_umask = ::umask(umask_bits);
    // Only the publish runs under the odd umask; it is restored before any check can leave the
    // test early.
    win::PublishWindowTitle(Window(0), kBusyTitle);
    ::umask(previous_umask);

    struct stat info {};
    // lstat does not follow links, so a link in place of the directory would fail the next check.
    ASSERT_EQ(::lstat(Directory().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask includes the set-user, set-group and sticky bits, which have to be clear too.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    const std::set<std::string> names = DirectoryNames(Directory());
    EXPECT_EQ(names.size(), 2u);  // the lock file and the titles file
    for (const std::string& name : names) {
      ASSERT_EQ(::lstat((Directory() / name).c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
    }
    // The entry has to go first: fs::remove takes only an empty directory and throws otherwise.
    // Without the removal the second round would find the directory already made and not test its
    // creation.
    win::WithdrawWindow(Window(0));
    fs::remove(Directory());
  }
}

// Runs without the fixture, so it saves and restores XDG_RUNTIME_DIR itself.
TEST(RegistryDirectoryTest, LivesInTheSessionRuntimeDirectoryOrElsePerUserInTmp) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::optional<std::string> previous =
      saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
  // All users share /tmp, so the user id keeps their directories apart.
  const std::string in_tmp = "/tmp/quandelscope-windows-" + std::to_string(::geteuid());
  struct Case {
    const char* runtime;  // nullptr: unset
    std::string expected;
  };
  // Only an absolute path is accepted; unset, empty and relative values all lead to /tmp.
  const Case cases[] = {{"/run/user/1000", "/run/user/1000/quandelscope-windows"},
                        {nullptr, in_tmp},
                        {"", in_tmp},
                        {"relative/dir", in_tmp}};
  for (const Case& c : cases) {
    if (c.runtime != nullptr) {
      ::setenv("XDG_RUNTIME_DIR", c.runtime, 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    EXPECT_EQ(win::DefaultWindowRegistryDirectory(), c.expected) << (c.runtime ? c.runtime : "-");
  }
  // Reached even after a mismatch, because EXPECT_EQ, unlike ASSERT_EQ, does not leave the test.
  if (previous) {
    ::setenv("XDG_RUNTIME_DIR", previous->c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace
