// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/window_system_probe.h"

#include <dirent.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include <QLibraryInfo>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace win {
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The platform names Qt tries, in its order, without their options.
std::vector<std::string> PlatformsQtTries() {
  std::vector<std::string> platforms;
  std::string_view rest;
  const std::string named = Environment("QT_QPA_PLATFORM");
  rest = named;
  while (!rest.empty()) {
    const std::size_t stop = std::min(rest.find(';'), rest.size());
    const std::string_view entry = rest.substr(0, stop);
    if (const std::string_view name = entry.substr(0, entry.find(':')); !name.empty())
      platforms.emplace_back(name);
    rest.remove_prefix(std::min(stop + 1, rest.size()));
  }
  if (!platforms.empty()) return platforms;
  // Qt's own choice: Wayland in a Wayland session (but not on GNOME, where Qt stays with X11),
  // X11 always as the fallback.
  const bool gnome = Lower(Environment("XDG_CURRENT_DESKTOP")).find("gnome") != std::string::npos ||
                     Lower(Environment("XDG_SESSION_DESKTOP")).find("gnome") != std::string::npos;
  if (Environment("XDG_SESSION_TYPE") == "wayland" && !gnome) platforms.emplace_back("wayland");
  platforms.emplace_back("xcb");
  return platforms;
}

// "" when the X server of $DISPLAY takes a connection, else why not.
std::string MissingX11() {
  const std::string display = Environment("DISPLAY");
  if (display.empty()) return "DISPLAY is not set";
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool opened = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return opened ? "" : "cannot open display " + display;
}

// "" when $WAYLAND_DISPLAY names a socket (a bare name lives in $XDG_RUNTIME_DIR), else why not.
std::string MissingWayland() {
  const std::string name = Environment("WAYLAND_DISPLAY");
  if (name.empty()) return "WAYLAND_DISPLAY is not set";
  const std::string path = name.front() == '/' ? name : Environment("XDG_RUNTIME_DIR") + "/" + name;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return "";
  return "no Wayland display " + name;
}

// The directories Qt looks for platform plugins in, as far as they can be known before the
// application object exists: the ones named in the environment, then Qt's own.
std::vector<std::string> PlatformPluginDirectories() {
  std::vector<std::string> directories;
  if (const std::string named = Environment("QT_QPA_PLATFORM_PLUGIN_PATH"); !named.empty())
    directories.push_back(named);
  std::string_view paths = Environment("QT_PLUGIN_PATH");
  const std::string plugin_path(paths);
  paths = plugin_path;
  while (!paths.empty()) {
    const std::size_t stop = std::min(paths.find(':'), paths.size());
    if (stop > 0) directories.push_back(std::string(paths.substr(0, stop)) + "/platforms");
    paths.remove_prefix(std::min(stop + 1, paths.size()));
  }
  directories.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() + "/platforms");
  return directories;
}

// "" when some plugin file's name holds `platform` ("libqoffscreen.so" for "offscreen"), or when
// no plugin directory can be read at all (then it is taken as given); else why not.
std::string MissingPlugin(const std::string& platform) {
  bool any_directory = false;
  for (const std::string& directory : PlatformPluginDirectories()) {
    DIR* listing = ::opendir(directory.c_str());
    if (listing == nullptr) continue;
    any_directory = true;
    bool found = false;
    while (const dirent* entry = ::readdir(listing))
      if (std::string_view(entry->d_name).find(platform) != std::string_view::npos) found = true;
    ::closedir(listing);
    if (found) return "";
  }
  return any_directory ? "Qt has no platform " + platform : "";
}

}  // namespace

std::string MissingWindowSystem() {
  std::string reasons;
  for (const std::string& platform : PlatformsQtTries()) {
    std::string missing;
    if (platform == "xcb")
      missing = MissingX11();
    else if (platform == "wayland" || platform.rfind("wayland-", 0) == 0)
      missing = MissingWayland();
    else
      missing = MissingPlugin(platform);
    if (missing.empty()) return "";
    reasons += (reasons.empty() ? "" : ", ") + missing;
  }
  return "no display: " + reasons;
}

}  // namespace win
