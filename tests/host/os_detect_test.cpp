// SPDX-License-Identifier: GPL-3.0-or-later
// DetectOs: the class table, the service-pack replacements, the NT family's driver preparation
// and the messages, over a fake host whose driver already runs unless a test says otherwise.
#include <string>
#include <vector>

#include "host_fixture.h"

namespace {

using win::VER_PLATFORM_WIN32_NT;
using win::VER_PLATFORM_WIN32_WINDOWS;

// Because the device opens at once here, an NT version costs one open and one close and shows no
// set-up boxes. Tests of the installation path must set driver_running to false themselves before
// calling DetectOs.
class DetectOsTest : public HostTest {
 protected:
  DetectOsTest() { host.driver_running = true; }
};

// The description is the complete text of the box: the system name, one space, then the service
// pack or its replacement. An empty service pack therefore leaves a trailing space, as in "Windows
// 98(TM) ".
struct Recognised {
  std::uint32_t platform_id;
  std::uint32_t major;
  std::uint32_t minor;
  std::string service_pack;
  int os_class;
  std::string description;
};

// A replacement depends on the version as well as the text: " C " becomes OSR2 only under 4.0 and
// " A " becomes Second Edition only under 4.10. Rows that swap the two, or use them under 4.90 or
// NT, keep the text with its own spaces.
TEST_F(DetectOsTest, ClassifiesEveryRowAndDescribesItWithItsServicePack) {
  const Recognised cases[] = {
      {VER_PLATFORM_WIN32_WINDOWS, 4, 0, "", 1, "Microsoft® Windows 95(TM) "},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 0, " C ", 1, "Microsoft® Windows 95(TM) OSR2"},
      // Only the exact text is replaced: " B " stays, two spaces before the B.
      {VER_PLATFORM_WIN32_WINDOWS, 4, 0, " B ", 1, "Microsoft® Windows 95(TM)  B "},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 0, " c ", 1, "Microsoft® Windows 95(TM)  c "},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 0, "C", 1, "Microsoft® Windows 95(TM) C"},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 0, " A ", 1, "Microsoft® Windows 95(TM)  A "},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 10, "", 2, "Microsoft® Windows 98(TM) "},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 10, " A ", 2, "Microsoft® Windows 98(TM) Second Edition"},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 10, " C ", 2, "Microsoft® Windows 98(TM)  C "},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 90, "", 3, "Microsoft® Windows ME(TM) "},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 90, " A ", 3, "Microsoft® Windows ME(TM)  A "},
      {VER_PLATFORM_WIN32_NT, 3, 51, "Service Pack 5", 4,
       "Microsoft® Windows NT3.51(TM) Service Pack 5"},
      {VER_PLATFORM_WIN32_NT, 4, 0, "Service Pack 6", 5,
       "Microsoft® Windows NT4.00(TM) Service Pack 6"},
      {VER_PLATFORM_WIN32_NT, 4, 0, " C ", 5, "Microsoft® Windows NT4.00(TM)  C "},
      {VER_PLATFORM_WIN32_NT, 5, 0, "Service Pack 4", 6,
       "Microsoft® Windows 2000(TM) Service Pack 4"},
      {VER_PLATFORM_WIN32_NT, 5, 1, "Service Pack 2", 7,
       "Microsoft® Windows XP(TM) Service Pack 2"},
      {VER_PLATFORM_WIN32_NT, 5, 1, " A ", 7, "Microsoft® Windows XP(TM)  A "},
      {VER_PLATFORM_WIN32_NT, 5, 2, "", 8, "Microsoft® Windows Server 2003(TM) "},
  };
  // The description box appears only with DebugNT set; without it every row would show no box.
  Settings.DebugNT = 1;
  for (const Recognised& c : cases) {
    SCOPED_TRACE(c.description);
    host.PlayVersion(c.platform_id, c.major, c.minor, c.service_pack);
    // Boxes accumulate across DetectOs calls, so the second row would otherwise be compared with
    // two texts.
    boxes.Clear();
    EXPECT_EQ(DetectOs(), 0);
    EXPECT_EQ(OsClass, c.os_class);
    EXPECT_EQ(Shown(boxes), Texts({c.description}));
  }
}

TEST_F(DetectOsTest, IgnoresTheBuildNumber) {
  for (const std::uint32_t build : {0u, 2195u, 2600u, 0xFFFFFFFFu}) {
    host.PlayVersion(VER_PLATFORM_WIN32_NT, 5, 1, "", build);
    DetectOs();
    EXPECT_EQ(OsClass, 7) << build;
  }
}

// DebugNT controls the description alone; the class is still set.
TEST_F(DetectOsTest, ShowsNothingWithoutDebugNt) {
  host.PlayVersion(VER_PLATFORM_WIN32_NT, 5, 0, "Service Pack 4");
  EXPECT_EQ(DetectOs(), 0);
  EXPECT_EQ(OsClass, 6);
  EXPECT_EQ(Shown(boxes), Texts{});
}

TEST_F(DetectOsTest, Windows2000WithTheDriverRunningShowsOneBox) {
  Settings.DebugNT = 1;
  host.PlayVersion(VER_PLATFORM_WIN32_NT, 5, 0, "Service Pack 3");
  EXPECT_EQ(DetectOs(), 0);
  EXPECT_EQ(Shown(boxes), Texts({"Microsoft® Windows 2000(TM) Service Pack 3"}));
  // The exact call list shows that a successful open ends the preparation: the handle is closed
  // and no service call follows.
  EXPECT_EQ(host.calls(), (std::vector<std::string>{"GetVersionExA", "CreateFileA " + kDriverDevice,
                                                    "CloseHandle"}));
}

// The platform id alone decides. NT 6.0 has no class and still prepares the driver, while platform
// 3 with XP's 5.1 does not.
TEST_F(DetectOsTest, PreparesTheDriverOnEveryNtVersionAndOnlyThere) {
  struct Case {
    std::uint32_t platform_id;
    std::uint32_t major;
    std::uint32_t minor;
    bool prepares;
  };
  const Case cases[] = {
      {VER_PLATFORM_WIN32_NT, 3, 51, true},
      {VER_PLATFORM_WIN32_NT, 5, 2, true},
      {VER_PLATFORM_WIN32_NT, 6, 0, true},
      {VER_PLATFORM_WIN32_NT, 10, 0, true},
      {VER_PLATFORM_WIN32_NT, 3, 10, true},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 0, false},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 10, false},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 3, false},
      {0, 3, 51, false},
      {3, 5, 1, false},
  };
  for (const Case& c : cases) {
    host.PlayVersion(c.platform_id, c.major, c.minor, "");
    // The check below reads index 1, which must count from this case's own version query.
    host.ClearCalls();
    DetectOs();
    // Opening the driver device is the first step of the preparation, straight after
    // GetVersionExA. The size test keeps the index valid when the version query is the only call.
    const bool prepared =
        host.calls().size() > 1 && host.calls()[1] == "CreateFileA " + kDriverDevice;
    EXPECT_EQ(prepared, c.prepares) << c.platform_id << " " << c.major << "." << c.minor;
  }
}

TEST_F(DetectOsTest, Nt60IsNotRecognisedButGetsTheDriverAndTheRealtimePriority) {
  Settings.DebugNT = 1;
  host.PlayVersion(VER_PLATFORM_WIN32_NT, 6, 0, "Service Pack 1");
  host.driver_running = false;
  EXPECT_EQ(DetectOs(), 0);
  EXPECT_EQ(OsClass, 0);
  // The driver was installed and started; the description box comes last and is empty.
  EXPECT_EQ(Shown(boxes), Texts({kInstalledText, kStartedText, ""}));
  // Stops the test here if no service was created, since the next line dereferences the optional.
  ASSERT_TRUE(host.last_creation().has_value());
  EXPECT_EQ(host.last_creation()->start_type, win::SERVICE_AUTO_START);

  // Drops the installation calls so that the exact comparison sees only what RaisePriority does.
  host.ClearCalls();
  // RaisePriority takes no argument and works from what DetectOs left behind, so it must run after
  // it. Class 0 on the NT platform still gets the realtime settings.
  RaisePriority();
  EXPECT_EQ(host.calls(),
            (std::vector<std::string>{"SetPriorityClass 0x100", "SetThreadPriority 15"}));
}

TEST_F(DetectOsTest, Windows95FamilyMinorsOffTheTableAreSilentAndPrepareNothing) {
  // Most of these minors sit right beside a table entry: 1 next to 0, 9 and 11 around 10, 89 and
  // 91 around 90. A range comparison in place of an exact match would fail here.
  for (const std::uint32_t minor : {1u, 3u, 9u, 11u, 89u, 91u, 100u}) {
    host.PlayVersion(VER_PLATFORM_WIN32_WINDOWS, 4, minor, " C ");
    host.ClearCalls();
    boxes.Clear();
    // A stale class from an earlier detection; reading 0 afterwards proves that DetectOs resets
    // it.
    OsClass = 3;
    EXPECT_EQ(DetectOs(), 0);
    EXPECT_EQ(OsClass, 0) << minor;
    EXPECT_EQ(Shown(boxes), Texts{}) << minor;
    EXPECT_EQ(host.calls(), std::vector<std::string>{"GetVersionExA"}) << minor;
  }
}

// The box depends on DebugNT and not on recognition, so an unknown version gives a box with empty
// text, not no box.
TEST_F(DetectOsTest, Windows95FamilyOffTheTableShowsAnEmptyDescriptionWithDebugNt) {
  Settings.DebugNT = 1;
  host.PlayVersion(VER_PLATFORM_WIN32_WINDOWS, 3, 0, "");
  DetectOs();
  EXPECT_EQ(OsClass, 0);
  EXPECT_EQ(Shown(boxes), Texts({""}));
}

TEST_F(DetectOsTest, OtherPlatformsAreNotRecognised) {
  struct Case {
    std::uint32_t platform_id;
    int debug_nt;
    Texts shown;
  };
  // The not-recognised message appears whatever DebugNT says; DebugNT adds the empty description
  // as a second box after it.
  const Case cases[] = {
      {0, 0, Texts({kNotRecognisedText})},          {0, 1, Texts({kNotRecognisedText, ""})},
      {3, 0, Texts({kNotRecognisedText})},          {3, 1, Texts({kNotRecognisedText, ""})},
      {0xFFFFFFFF, 0, Texts({kNotRecognisedText})},
  };
  for (const Case& c : cases) {
    Settings.DebugNT = c.debug_nt;
    // Version numbers of a recognised row do not help on another platform.
    host.PlayVersion(c.platform_id, 5, 1, "Service Pack 2");
    host.ClearCalls();
    boxes.Clear();
    EXPECT_EQ(DetectOs(), 0);
    EXPECT_EQ(OsClass, 0);
    EXPECT_EQ(Shown(boxes), c.shown) << c.platform_id << " DebugNT " << c.debug_nt;
    EXPECT_EQ(host.calls(), std::vector<std::string>{"GetVersionExA"});
  }
}

// A failed query differs from an unknown version: even with DebugNT there is no empty description.
// The result is still 0 and the old class 7 is cleared.
TEST_F(DetectOsTest, AFailedVersionQueryIsSilent) {
  Settings.DebugNT = 1;
  host.FailVersionQuery();
  OsClass = 7;
  EXPECT_EQ(DetectOs(), 0);
  EXPECT_EQ(OsClass, 0);
  EXPECT_EQ(Shown(boxes), Texts{});
  EXPECT_EQ(host.calls(), std::vector<std::string>{"GetVersionExA"});
}

TEST_F(DetectOsTest, ReturnsSevenWithoutTheDescriptionWhenTheServiceManagerIsRefused) {
  Settings.DebugNT = 1;
  host.PlayVersion(VER_PLATFORM_WIN32_NT, 5, 1, "Service Pack 2");
  // Both settings are needed: with the driver running the device would open and the service
  // manager would not be asked.
  host.driver_running = false;
  host.administrator = false;
  EXPECT_EQ(DetectOs(), kNoServiceManager);
  // The class is already set when the preparation fails, so classification comes first. The early
  // return then skips the description despite DebugNT.
  EXPECT_EQ(OsClass, 7);
  EXPECT_EQ(Shown(boxes), Texts({kNoServiceManagerText}));
}

TEST_F(DetectOsTest, TheDescriptionFollowsTheDriverMessages) {
  Settings.DebugNT = 1;
  host.PlayVersion(VER_PLATFORM_WIN32_NT, 5, 1, "Service Pack 1");
  host.driver_running = false;
  // The service can be installed without its file, but the device then fails to open. Unlike a
  // refused service manager, this does not end DetectOs early: it returns 0 and the description
  // still comes last.
  host.driver_file_present = false;
  EXPECT_EQ(DetectOs(), 0);
  EXPECT_EQ(Shown(boxes),
            Texts({kInstalledText, kDeviceFailedText, "Microsoft® Windows XP(TM) Service Pack 1"}));
}

}  // namespace
