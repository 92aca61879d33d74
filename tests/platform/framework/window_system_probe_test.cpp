// SPDX-License-Identifier: GPL-3.0-or-later
// The window-system probe the programs ask before Qt starts: which environments count as a
// reachable display and what is said when none is.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/framework/window_system_probe.h"

namespace {

namespace fs = std::filesystem;

// The variables the probe reads, set for one test and put back afterwards.
class ProbeEnvironment : public ::testing::Test {
 protected:
  // The order matters: saved_ holds the old values by position in this list, so the constructor
  // and destructor must both walk it the same way.
  static constexpr const char* kNames[] = {
      "QT_QPA_PLATFORM",     "DISPLAY",          "WAYLAND_DISPLAY",
      "XDG_RUNTIME_DIR",     "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP",
      "XDG_SESSION_DESKTOP", "QT_PLUGIN_PATH",   "QT_QPA_PLATFORM_PLUGIN_PATH"};

  // Clears each listed variable after saving it, so a test starts from an empty setup and sees
  // only what it sets itself.
  ProbeEnvironment() {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // The value is copied into a string because the pointer from getenv may not outlive the
      // unsetenv below. An unset variable is kept as nullopt, distinct from one set to an empty
      // string.
      saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  ~ProbeEnvironment() override {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        ::setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(kNames[i]);
    }
    if (socket_fd_ >= 0) ::close(socket_fd_);
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!runtime_.empty()) fs::remove_all(runtime_, ignored);
  }

  static void Set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

  // An X display number nobody serves on this machine.
  static std::string UnservedDisplay() {
    // Takes the first number from 4321 up without a socket file, so ":4321" if
    // /tmp/.X11-unix/X4321 does not exist.
    for (int n = 4321;; ++n)
      if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) return ":" + std::to_string(n);
  }

  // A listening socket named `name` in a runtime directory of the test's own, as a Wayland
  // compositor leaves one.
  void ListenAsCompositor(const std::string& name) {
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // real directory name afterwards.
    std::string pattern = (fs::temp_directory_path() / "qs-probe-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    runtime_ = pattern;
    socket_fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_fd_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (runtime_ / name).string();
    // Strictly less leaves room for the terminating zero, which the zero-initialised address
    // already supplies because copy does not write one.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(socket_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(socket_fd_, 1), 0);
    Set("XDG_RUNTIME_DIR", runtime_.string());
  }

 private:
  std::vector<std::optional<std::string>> saved_;
  fs::path runtime_;
  int socket_fd_ = -1;
};

TEST_F(ProbeEnvironment, WithoutAnyDisplayItSaysWhichVariableIsMissing) {
  EXPECT_EQ(win::MissingWindowSystem(), "no display: DISPLAY is not set");
}

TEST_F(ProbeEnvironment, AnXDisplayNobodyServesIsNamed) {
  const std::string display = UnservedDisplay();
  Set("DISPLAY", display);
  EXPECT_EQ(win::MissingWindowSystem(), "no display: cannot open display " + display);
}

TEST_F(ProbeEnvironment, APlatformNamedInTheEnvironmentIsTakenAsGiven) {
  // In "offscreen;xcb" the first entry is enough: DISPLAY is unset here, yet nothing is reported
  // missing.
  for (const char* platform : {"offscreen", "minimal", "vnc:size=800x600", "offscreen;xcb"}) {
    Set("QT_QPA_PLATFORM", platform);
    EXPECT_EQ(win::MissingWindowSystem(), "") << platform;
  }
}

TEST_F(ProbeEnvironment, APlatformQtHasNoPluginForIsNamed) {
  Set("QT_QPA_PLATFORM", "bogus");
  EXPECT_EQ(win::MissingWindowSystem(), "no display: Qt has no platform bogus");
  // An unknown name does no harm as long as a later entry in the list can be used.
  Set("QT_QPA_PLATFORM", "bogus;offscreen");
  EXPECT_EQ(win::MissingWindowSystem(), "");
}

TEST_F(ProbeEnvironment, EveryPlatformQtWouldTryIsAskedInTurn) {
  Set("QT_QPA_PLATFORM", "wayland;xcb");
  const std::string display = UnservedDisplay();
  Set("DISPLAY", display);
  // With every entry failing, the reasons are joined by commas in the order of the list.
  EXPECT_EQ(win::MissingWindowSystem(),
            "no display: WAYLAND_DISPLAY is not set, cannot open display " + display);
  ListenAsCompositor("wayland-7");
  Set("WAYLAND_DISPLAY", "wayland-7");
  // DISPLAY still names an unserved display, so the listening Wayland socket alone satisfies the
  // probe.
  EXPECT_EQ(win::MissingWindowSystem(), "");
}

TEST_F(ProbeEnvironment, AWaylandSessionIsTriedFirstWhenNoPlatformIsNamed) {
  Set("XDG_SESSION_TYPE", "wayland");
  Set("WAYLAND_DISPLAY", "wayland-9");
  EXPECT_EQ(win::MissingWindowSystem(),
            "no display: no Wayland display wayland-9, DISPLAY is not set");
  // Qt stays with X11 on GNOME whatever the session says.
  Set("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
  // GNOME is recognised as one entry of a colon-separated list, and the Wayland reason disappears
  // from the message although WAYLAND_DISPLAY is still set.
  EXPECT_EQ(win::MissingWindowSystem(), "no display: DISPLAY is not set");
}

}  // namespace
