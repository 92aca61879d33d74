// SPDX-License-Identifier: GPL-3.0-or-later
// The one test that meets the real Linux stand-ins on the machine it runs on. It reads the
// real kernel release, /proc/ioports, /proc/devices and the parport entries, and the real
// user id; every call that could change the machine (a device claim, ioperm, port
// instructions, scheduling, the module loader) goes to a guard that refuses it. So it runs the
// program's start-up as it would go on this machine, as root or not, without a printer port.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "link/link.h"
#include "platform/win/linux_host.h"
#include "read_only_system.h"
#include "scoped_link_state.h"

namespace {

std::string ReadProcFile(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool PpdevLoadedHere() {
  std::istringstream lines(ReadProcFile("/proc/devices"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("Block devices:", 0) == 0) return false;
    std::istringstream fields(line);
    std::string major, name;
    if (fields >> major >> name && name == "ppdev") return true;
  }
  return false;
}

bool Contains(const std::vector<std::string>& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

TEST(RealLinuxHost, StartUpOnThisMachineGoesOnWithTheRightMessageAndChangesNothing) {
  ScopedLinkState link_state;
  ResetHostState();
  Settings.DebugNT = 1;  // every step shows its message
  Settings.TimeOut = 100;
  SetLinkPorts(Settings.PortAdress);

  win::RealLinuxSystem real;
  ReadOnlySystem system(real);
  win::LinuxHost host(system, Settings.PortAdress);
  host.Install();
  ScopedRecordingMessageBoxes boxes;
  const bool root = real.Geteuid() == 0;
  const bool ppdev_loaded = PpdevLoadedHere();

  // The version: NT 10.0 with this kernel's release.
  win::OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(win::GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, win::VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.dwMajorVersion, 10u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  std::string release = ReadProcFile("/proc/sys/kernel/osrelease");
  release.erase(release.find_last_not_of("\n") + 1);
  EXPECT_EQ(std::string(info.szCSDVersion), release);

  const int result = DetectOs();
  EXPECT_EQ(OsClass, 0);
  if (root) {
    // The device cannot open under the guard; the service steps run and say how they went.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Shown(boxes),
              Texts({ppdev_loaded ? kAlreadyStartedText : kInstalledText, kDeviceFailedText, ""}));
    EXPECT_EQ(Contains(system.refused(), "modprobe ppdev"), !ppdev_loaded)
        << "as root the stand-in loads ppdev only where it is missing";
  } else {
    EXPECT_EQ(result, kNoServiceManager);
    EXPECT_EQ(Shown(boxes), Texts({kNoServiceManagerText}));
    EXPECT_FALSE(Contains(system.refused(), "modprobe ppdev"));
  }

  // The priority is asked for and silently not granted.
  boxes.Clear();
  RaisePriority();
  NormalPriority();
  EXPECT_EQ(Shown(boxes), Texts{});

  // A transfer on the refused port times out with the usual message and nothing else.
  EXPECT_EQ(WriteReg(10, 0xA5), kLinkTimeout);
  EXPECT_EQ(boxes.BoxCount(), 1);
  for (const std::string& call : system.refused()) {
    EXPECT_NE(call.rfind("inb", 0), 0u) << "no port instruction without a grant";
    EXPECT_NE(call.rfind("outb", 0), 0u) << "no port instruction without a grant";
  }

  host.Uninstall();
  ResetHostState();
}

TEST(RealLinuxHost, SimulationStartUpOnThisMachineShowsNothing) {
  // Only the version query reaches the machine (uname); the device always opens, so no
  // service step and no priority call is made.
  ResetHostState();
  Settings.DebugNT = 1;
  ScopedRecordingMessageBoxes boxes;
  win::InstallLinuxHostForSimulation();
  EXPECT_EQ(DetectOs(), 0);
  EXPECT_EQ(OsClass, 0);
  EXPECT_EQ(Shown(boxes), Texts({""})) << "the empty description of an unknown NT version";
  win::InstallVersionService(nullptr);
  win::InstallPriorityService(nullptr);
  win::InstallDeviceService(nullptr);
  ResetHostState();
  Settings = {};
}

}  // namespace
