// SPDX-License-Identifier: GPL-3.0-or-later
// The X server's mapped top-level windows, searched by title for the window registry.
//
// The registry itself knows no X11 (the Qt-free core never links it); the window side, where the
// display lives, installs this search with UseX11WindowSearch.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct xcb_connection_t;

namespace win {

// True when a mapped top-level window of `display_override` ($DISPLAY when std::nullopt; no
// search when empty) has exactly `title`, under a reparenting window manager or without one.
bool X11HasTopLevelTitled(const std::optional<std::string>& display_override,
                          std::string_view title);

// Lets FindWindowA count the X server's windows too. `connection`, when given, is the window
// side's own connection to `display`, used (from the window thread) for searches of that
// display; it must stay open while the search is installed.
void UseX11WindowSearch(xcb_connection_t* connection = nullptr, const std::string& display = {});

}  // namespace win
