// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/window_activation.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace win {
namespace {

// Opens its own connection to the X server, checks that a window manager answers for the extended
// hints, walks the window tree from the root for a window of the wanted process, and sends the
// activation request. The small helpers turn a failed reply into an empty or negative answer, so a
// window that vanishes during the walk is passed over. Replies are allocated with malloc, hence
// the deleter that frees them.
struct FreeDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The 1 asks for an existing atom only: a name that the server has not interned gives
// XCB_ATOM_NONE and is not created by the question.
xcb_atom_t Atom(xcb_connection_t* connection, std::string_view name) {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection,
      xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data()),
      nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Empty when the property is absent, the request fails or the items are not 32 bits wide. The
// limit of 1024 counts 32-bit units, so at most 1024 values come back.
std::vector<std::uint32_t> Cardinals(xcb_connection_t* connection, xcb_window_t window,
                                     xcb_atom_t property) {
  std::vector<std::uint32_t> values;
  if (property == XCB_ATOM_NONE) return values;
  const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
      nullptr));
  if (reply && reply->format == 32) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 values.
    values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
  }
  return values;
}

bool Mapped(xcb_connection_t* connection, xcb_window_t window) {
  const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, window), nullptr));
  // Viewable requires every ancestor to be mapped too, so a mapped window inside an unmapped frame
  // does not count.
  return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// The topmost mapped window of `pid` among `parent`'s children, looking into the window
// manager's frames (a child without the pid) one level deep. The children come bottom first.
xcb_window_t TopmostOf(xcb_connection_t* connection, xcb_window_t parent, xcb_atom_t wm_pid,
                       std::uint32_t pid, int depth) {
  const Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr));
  if (!tree) return XCB_WINDOW_NONE;
  // The array lies inside the reply, so `tree` must outlive the loop.
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
    if (!Mapped(connection, children[i])) continue;
    const std::vector<std::uint32_t> owner = Cardinals(connection, children[i], wm_pid);
    if (!owner.empty() && owner.front() == pid) return children[i];
    // A child that names another process is not searched. Starting at depth 2 from the root, the
    // walk tests children, grandchildren and great-grandchildren, then stops at depth 0.
    if (owner.empty() && depth > 0) {
      const xcb_window_t inside = TopmostOf(connection, children[i], wm_pid, pid, depth - 1);
      if (inside != XCB_WINDOW_NONE) return inside;
    }
  }
  return XCB_WINDOW_NONE;
}

}  // namespace

bool ActivateWindowOfProcess(pid_t pid) {
  if (pid <= 0 || QGuiApplication::platformName() != QStringLiteral("xcb")) return false;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  // xcb_connect returns an object even when it fails, and that too must be disconnected, so the
  // guard comes before the error check.
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> guard(connection,
                                                                           &xcb_disconnect);
  if (xcb_connection_has_error(connection) != 0) return false;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

  // A window manager that keeps to the extended hints and offers the request.
  const std::vector<std::uint32_t> check =
      Cardinals(connection, root, Atom(connection, "_NET_SUPPORTING_WM_CHECK"));
  const xcb_atom_t active = Atom(connection, "_NET_ACTIVE_WINDOW");
  const std::vector<std::uint32_t> supported =
      Cardinals(connection, root, Atom(connection, "_NET_SUPPORTED"));
  bool offered = false;
  for (const std::uint32_t atom : supported) offered = offered || atom == active;
  if (check.empty() || !offered || active == XCB_ATOM_NONE) return false;

  const xcb_window_t window = TopmostOf(connection, root, Atom(connection, "_NET_WM_PID"),
                                        static_cast<std::uint32_t>(pid), 2);
  if (window == XCB_WINDOW_NONE) return false;

  // Zeroing leaves data32[2], the requester's own active window, at none.
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = active;
  constexpr std::uint32_t kFromAPager = 2;
  event.data.data32[0] = kFromAPager;
  event.data.data32[1] = XCB_CURRENT_TIME;
  // The request goes to the root with the substructure masks because the window manager listens
  // there, not on the target window.
  xcb_send_event(connection, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  // A round trip, so that the server has taken the request before the connection closes.
  std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  return true;
}

}  // namespace win
