// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's top-level windows by title, across processes.
//
// Every top-level window of this program publishes its title here while it exists. Windows of
// other processes are found through a per-user runtime directory where each process keeps its
// titles under a lock it holds (a crashed process releases its lock, so its entries no longer
// count); where the display is X11, the X server's mapped top-level window titles count too.
// Like every window call it is made from the window thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace win {

// A top-level window as the registry knows it: an opaque key chosen by the framework.
using WindowKey = const void*;

// Publishes or updates the title of a top-level window of this process.
void PublishWindowTitle(WindowKey window, const std::string& title);
// Removes a window of this process (destroyed or hidden).
void WithdrawWindow(WindowKey window);
// Removes every window of this process and its entry in the registry directory, for a process
// that is about to end without closing its windows. Windows published later count again.
void WithdrawAllWindows();

// True when a top-level window whose title is exactly `title` exists: one of this process's,
// another process's registered window, or an X11 top-level window. `class_name` must be null
// (any class), as every caller passes it.
bool FindWindowA(const char* class_name, const char* title);

// The search of the X server's top-level windows (platform/win/x11_windows.h), installed by the
// window side: the registry alone knows no X11. Without one, no X window counts.
using X11WindowSearch = bool (*)(const std::optional<std::string>& display, std::string_view title);
void InstallX11WindowSearch(X11WindowSearch search);

// Desktops. A program's windows are found by the programs on the same desktop only, as the
// family's search of a desktop's windows is: an X server (whatever its screen), or a Wayland
// session. The window side tells the registry which desktop its windows are on; until it does,
// and for platforms without a desktop of their own (offscreen), the desktop is "", shared by
// every such process of the user.
//
// The desktop of a Qt platform: "x11 <display>" for "xcb" (the screen number dropped, "unix:N"
// as ":N"), "wayland <socket path>" for Wayland, "" for any other platform.
std::string DesktopOfPlatform(std::string_view platform, const char* display,
                              const char* wayland_display, const char* runtime_directory);
// Puts this process's windows on `desktop` (they move there if published already).
void SetWindowRegistryDesktop(const std::string& desktop);
std::string WindowRegistryDesktop();

// Holds back what other processes see of this process's windows for the life of a scope: the
// changes made meanwhile (a window created, then titled) reach them together, in one write,
// when the last batch ends. This process's own search sees every change at once.
class WindowRegistryBatch {
 public:
  WindowRegistryBatch();
  ~WindowRegistryBatch();
  WindowRegistryBatch(const WindowRegistryBatch&) = delete;
  WindowRegistryBatch& operator=(const WindowRegistryBatch&) = delete;
};

// How often this process has changed the registry directory (a titles file written, an entry
// removed): once for each change that other processes can see, never for one they cannot.
std::uint64_t WindowRegistryWrites();

// The per-user directory in which processes keep their window entries:
// $XDG_RUNTIME_DIR/quandelscope-windows, or /tmp/quandelscope-windows-<uid> without it.
std::string DefaultWindowRegistryDirectory();

// Where the registry looks, for tests, so that they never meet the machine's session.
//   directory: std::nullopt = the per-user directory; "" = none (only this process's windows
//              count and nothing is written); otherwise that directory (checked like the
//              per-user one).
//   x11_display: std::nullopt = $DISPLAY; "" = no X lookup; otherwise that display name.
// Installing new places moves this process's published windows to the new directory.
struct WindowRegistryPlaces {
  std::optional<std::string> directory;
  std::optional<std::string> x11_display;
};

void SetWindowRegistryPlaces(const WindowRegistryPlaces& places);
WindowRegistryPlaces CurrentWindowRegistryPlaces();

// Installs places for the life of a scope and puts the previous ones back afterwards. UI tests
// use `ScopedWindowRegistryPlaces isolated({"", ""});` to keep every window inside the process.
class ScopedWindowRegistryPlaces {
 public:
  explicit ScopedWindowRegistryPlaces(const WindowRegistryPlaces& places);
  ~ScopedWindowRegistryPlaces();
  ScopedWindowRegistryPlaces(const ScopedWindowRegistryPlaces&) = delete;
  ScopedWindowRegistryPlaces& operator=(const ScopedWindowRegistryPlaces&) = delete;

 private:
  WindowRegistryPlaces previous_;
};

}  // namespace win
