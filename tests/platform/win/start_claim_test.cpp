// SPDX-License-Identifier: GPL-3.0-or-later
// The claim of a start: one holder per desktop at a time, named in its file, let go when it
// ends; nothing claimed where the registry keeps no directory.
#include "platform/win/start_claim.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/win/window_registry.h"

namespace {

namespace fs = std::filesystem;

// Points the registry at a "windows" directory inside a fresh scratch directory, so that claims
// made here never meet those of a real session.
class StartClaimTest : public ::testing::Test {
 protected:
  StartClaimTest() {
    std::string pattern = (fs::temp_directory_path() / "qs-start-XXXXXX").string();
    EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    places_.emplace(win::WindowRegistryPlaces{(base_ / "windows").string(), ""});
  }
  ~StartClaimTest() override {
    // Ended first, while the directory the places name still exists.
    places_.reset();
    std::error_code ignored;
    fs::remove_all(base_, ignored);
  }

  fs::path base_;
  std::optional<win::ScopedWindowRegistryPlaces> places_;
};

TEST(StartClaimPath, NamesTheDesktopBesideTheRegistryDirectory) {
  // The claim file lies beside the registry directory, not in it. In the desktop's name a space
  // and a slash each become an underscore and a colon stays, so "wayland /run" turns into
  // "wayland__run".
  EXPECT_EQ(win::StartClaimPath("/run/user/1000/quandelscope-windows", "x11 :0"),
            "/run/user/1000/quandelscope-windows.start-x11_:0");
  EXPECT_EQ(win::StartClaimPath("/r/w", "wayland /run/user/1000/wayland-0"),
            "/r/w.start-wayland__run_user_1000_wayland-0");
  EXPECT_EQ(win::StartClaimPath("/r/w", ""), "/r/w.start-");
}

TEST_F(StartClaimTest, OneHolderAtATimeNamedInItsFileAndLetGoAtTheEnd) {
  win::StartClaim first;
  ASSERT_TRUE(first.Take());
  ASSERT_TRUE(first.held());
  EXPECT_EQ(win::StartClaim::Holder(), ::getpid());

  win::StartClaim second;
  // The claim belongs to the object, not to the process: a second one in the same process is
  // refused too.
  EXPECT_FALSE(second.Take());
  EXPECT_FALSE(second.held());

  first.Release();
  EXPECT_EQ(win::StartClaim::Holder(), 0) << "a claim nobody holds names nobody";
  EXPECT_TRUE(second.Take());
  EXPECT_TRUE(second.held());
}

TEST_F(StartClaimTest, NoRegistryDirectoryNoClaimAndEveryStartGoesAhead) {
  // Replaces the fixture's places until the test ends. Take() then succeeds without a claim, so
  // only held() tells whether there is one.
  win::ScopedWindowRegistryPlaces in_process({"", ""});
  win::StartClaim first;
  win::StartClaim second;
  EXPECT_TRUE(first.Take());
  EXPECT_TRUE(second.Take());
  EXPECT_FALSE(first.held());
  EXPECT_EQ(win::StartClaim::Holder(), 0);
}

TEST_F(StartClaimTest, ALinkInPlaceOfTheFileIsNotFollowed) {
  const std::string path =
      win::StartClaimPath((base_ / "windows").string(), win::WindowRegistryDesktop());
  // The link dangles: opening the path through it to create the file would make "elsewhere".
  fs::create_symlink(base_ / "elsewhere", path);
  win::StartClaim claim;
  EXPECT_TRUE(claim.Take());
  EXPECT_FALSE(claim.held());
  EXPECT_FALSE(fs::exists(base_ / "elsewhere"));
}

}  // namespace
