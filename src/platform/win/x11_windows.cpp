// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win/x11_windows.h"

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/window_registry.h"

namespace win {
namespace {

// ---------------------------------------------------------------------------------------------
// The X server's top-level windows.
//
// Without a window manager the top-level windows are the root's children. A reparenting window
// manager puts each client window into a frame of its own; the client inside is the one that
// carries the title and the WM_STATE property the manager sets. So the root's mapped children
// count with their own titles, and below a child without WM_STATE the search goes down a few
// levels for mapped windows with WM_STATE. Unmapped windows never count: Qt keeps helper
// windows (one named after the application, a selection owner) that are never mapped.

constexpr int kMaxFrameDepth = 3;

struct FreeDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, FreeDeleter>;

template <typename Reply, typename Cookie, typename Fetch>
XcbReply<Reply> Await(xcb_connection_t* connection, Fetch fetch, Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  XcbReply<Reply> reply(fetch(connection, cookie, &error));
  std::free(error);
  return reply;
}

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string utf8;
  utf8.reserve(latin1.size());
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

class X11TitleSearch {
 public:
  X11TitleSearch(xcb_connection_t* connection, std::string_view title)
      : connection_(connection), title_(title) {}

  bool Run() {
    InternAtoms();
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection_));
         screen.rem > 0; xcb_screen_next(&screen)) {
      if (ScreenHasTitle(screen.data->root)) return true;
    }
    return false;
  }

 private:
  struct Inspected {
    bool titled = false;
    bool managed = false;  // has WM_STATE: a client window of the window manager
  };

  void InternAtoms() {
    const char* const names[] = {"UTF8_STRING", "COMPOUND_TEXT", "_NET_WM_NAME", "WM_STATE"};
    xcb_atom_t* const targets[] = {&utf8_string_, &compound_text_, &net_wm_name_, &wm_state_};
    xcb_intern_atom_cookie_t cookies[4];
    for (int i = 0; i < 4; ++i) {
      cookies[i] =
          xcb_intern_atom(connection_, /*only_if_exists=*/1,
                          static_cast<std::uint16_t>(std::string_view(names[i]).size()), names[i]);
    }
    for (int i = 0; i < 4; ++i) {
      const auto reply =
          Await<xcb_intern_atom_reply_t>(connection_, xcb_intern_atom_reply, cookies[i]);
      *targets[i] = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }
  }

  bool ScreenHasTitle(xcb_window_t root) {
    std::vector<xcb_window_t> level = MappedChildren({root});
    for (int depth = 0; depth <= kMaxFrameDepth && !level.empty(); ++depth) {
      std::vector<xcb_window_t> frames;
      const std::vector<Inspected> inspected = Inspect(level);
      for (std::size_t i = 0; i < level.size(); ++i) {
        // Below the root's children only the window manager's clients are top-level windows.
        if (inspected[i].titled && (depth == 0 || inspected[i].managed)) return true;
        if (!inspected[i].managed && wm_state_ != XCB_ATOM_NONE) frames.push_back(level[i]);
      }
      level = MappedChildren(frames);
    }
    return false;
  }

  std::vector<xcb_window_t> MappedChildren(const std::vector<xcb_window_t>& parents) {
    std::vector<xcb_query_tree_cookie_t> tree_cookies;
    for (const xcb_window_t parent : parents) {
      tree_cookies.push_back(xcb_query_tree(connection_, parent));
    }
    std::vector<xcb_window_t> children;
    for (const xcb_query_tree_cookie_t cookie : tree_cookies) {
      const auto tree = Await<xcb_query_tree_reply_t>(connection_, xcb_query_tree_reply, cookie);
      if (!tree) continue;
      const xcb_window_t* first = xcb_query_tree_children(tree.get());
      children.insert(children.end(), first, first + xcb_query_tree_children_length(tree.get()));
    }
    std::vector<xcb_get_window_attributes_cookie_t> attribute_cookies;
    for (const xcb_window_t child : children) {
      attribute_cookies.push_back(xcb_get_window_attributes(connection_, child));
    }
    std::vector<xcb_window_t> mapped;
    for (std::size_t i = 0; i < children.size(); ++i) {
      const auto attributes = Await<xcb_get_window_attributes_reply_t>(
          connection_, xcb_get_window_attributes_reply, attribute_cookies[i]);
      if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
        mapped.push_back(children[i]);
      }
    }
    return mapped;
  }

  std::vector<Inspected> Inspect(const std::vector<xcb_window_t>& windows) {
    // A name longer than the title cannot equal it, so one 32-bit unit more than the title
    // needs is all that is fetched: enough to see that a name is longer. (A Latin-1 name is
    // never longer than its UTF-8 form.)
    const auto name_units = static_cast<std::uint32_t>(title_.size() / 4 + 1);
    struct Cookies {
      xcb_get_property_cookie_t wm_name;
      xcb_get_property_cookie_t net_wm_name;
      xcb_get_property_cookie_t wm_state;
    };
    std::vector<Cookies> cookies;
    for (const xcb_window_t window : windows) {
      Cookies c{};
      c.wm_name = xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME,
                                   XCB_GET_PROPERTY_TYPE_ANY, 0, name_units);
      if (net_wm_name_ != XCB_ATOM_NONE) {
        c.net_wm_name = xcb_get_property(connection_, 0, window, net_wm_name_,
                                         XCB_GET_PROPERTY_TYPE_ANY, 0, name_units);
      }
      if (wm_state_ != XCB_ATOM_NONE) {
        c.wm_state =
            xcb_get_property(connection_, 0, window, wm_state_, XCB_GET_PROPERTY_TYPE_ANY, 0, 0);
      }
      cookies.push_back(c);
    }
    std::vector<Inspected> inspected(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
      const auto wm_name =
          Await<xcb_get_property_reply_t>(connection_, xcb_get_property_reply, cookies[i].wm_name);
      inspected[i].titled = NameEqualsTitle(wm_name.get());
      if (net_wm_name_ != XCB_ATOM_NONE) {
        const auto net_wm_name = Await<xcb_get_property_reply_t>(
            connection_, xcb_get_property_reply, cookies[i].net_wm_name);
        inspected[i].titled = inspected[i].titled || NameEqualsTitle(net_wm_name.get());
      }
      if (wm_state_ != XCB_ATOM_NONE) {
        const auto wm_state = Await<xcb_get_property_reply_t>(connection_, xcb_get_property_reply,
                                                              cookies[i].wm_state);
        inspected[i].managed = wm_state && wm_state->type != XCB_ATOM_NONE;
      }
    }
    return inspected;
  }

  bool NameEqualsTitle(const xcb_get_property_reply_t* reply) const {
    if (reply == nullptr || reply->type == XCB_ATOM_NONE || reply->format != 8) return false;
    const std::string_view value(static_cast<const char*>(xcb_get_property_value(
                                     const_cast<xcb_get_property_reply_t*>(reply))),
                                 static_cast<std::size_t>(xcb_get_property_value_length(
                                     const_cast<xcb_get_property_reply_t*>(reply))));
    if (reply->type == utf8_string_) return value == title_;
    // Compound text without escape sequences is Latin-1; with them it is left alone (clients
    // that write it also write _NET_WM_NAME in UTF-8).
    constexpr char kEscape = '\x1b';
    if (reply->type == XCB_ATOM_STRING ||
        (reply->type == compound_text_ && value.find(kEscape) == std::string_view::npos)) {
      return Latin1ToUtf8(value) == title_;
    }
    return false;
  }

  xcb_connection_t* connection_ = nullptr;
  std::string_view title_;
  xcb_atom_t utf8_string_ = XCB_ATOM_NONE;
  xcb_atom_t compound_text_ = XCB_ATOM_NONE;
  xcb_atom_t net_wm_name_ = XCB_ATOM_NONE;
  xcb_atom_t wm_state_ = XCB_ATOM_NONE;
};

// The window side's own connection to its display, when it has one, and that display's name.
struct SharedConnection {
  xcb_connection_t* connection = nullptr;
  std::string display;
};
SharedConnection shared;

}  // namespace

bool X11HasTopLevelTitled(const std::optional<std::string>& display_override,
                          std::string_view title) {
  std::string display;
  if (display_override) {
    display = *display_override;
  } else if (const char* from_environment = std::getenv("DISPLAY")) {
    display = from_environment;
  }
  if (display.empty()) return false;
  // The program's own display is asked over the connection its windows use: no connection to
  // set up (a few round trips) at every search.
  if (shared.connection != nullptr && display == shared.display &&
      xcb_connection_has_error(shared.connection) == 0) {
    return X11TitleSearch(shared.connection, title).Run();
  }
  // Any other display gets a connection for the search: searches are rare (start-up and close
  // requests). Without a display, or when the server does not answer, there is simply no X
  // window to find.
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  // xcb_connect always returns an object, to be released even when the connection failed.
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> guard(connection,
                                                                           &xcb_disconnect);
  if (xcb_connection_has_error(connection) != 0) return false;
  return X11TitleSearch(connection, title).Run();
}

void UseX11WindowSearch(xcb_connection_t* connection, const std::string& display) {
  shared = {connection, display};
  InstallX11WindowSearch(&X11HasTopLevelTitled);
}

}  // namespace win
