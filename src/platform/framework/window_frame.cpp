// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/window_frame.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QApplication>
#include <QGuiApplication>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace win {
namespace {

// How long a window manager that offers to tell the frame in advance is given to do so.
constexpr auto kFrameExtentsDeadline = std::chrono::milliseconds(300);
// A window manager answers within a millisecond or two; each look is one round trip.
constexpr auto kFrameExtentsPoll = std::chrono::microseconds(200);

// Motif window manager hints: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kMwmHintsFunctions = 1u << 0;
constexpr std::uint32_t kMwmHintsDecorations = 1u << 1;
constexpr std::uint32_t kMwmFuncResize = 1u << 1;
constexpr std::uint32_t kMwmFuncMove = 1u << 2;
constexpr std::uint32_t kMwmFuncMinimize = 1u << 3;
constexpr std::uint32_t kMwmFuncMaximize = 1u << 4;
constexpr std::uint32_t kMwmFuncClose = 1u << 5;
constexpr std::uint32_t kMwmDecorBorder = 1u << 1;
constexpr std::uint32_t kMwmDecorResizeHandle = 1u << 2;
constexpr std::uint32_t kMwmDecorTitle = 1u << 3;
constexpr std::uint32_t kMwmDecorMenu = 1u << 4;
constexpr std::uint32_t kMwmDecorMinimize = 1u << 5;
constexpr std::uint32_t kMwmDecorMaximize = 1u << 6;

// The decorations a window asked for (RequestDecorations), kept on the widget.
constexpr const char* kDecorationsProperty = "frameDecorations";

// What decides the frame a window manager draws: the manager, the decorations asked for, and
// whether the window is a dialog.
struct FrameKind {
  xcb_window_t window_manager = XCB_WINDOW_NONE;
  std::uint32_t decorations = 0;
  bool dialog = false;
  bool operator<(const FrameKind& other) const {
    return std::tie(window_manager, decorations, dialog) <
           std::tie(other.window_manager, other.decorations, other.dialog);
  }
};

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_connection_t* Connection() {
  auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return app ? app->connection() : nullptr;
}

xcb_window_t RootOf(xcb_connection_t* c) {
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The atoms this file speaks of. They are asked of the server together, the first time one is
// needed: one round trip on the way to the first window rather than one each.
constexpr const char* kAtomNames[] = {
    "_MOTIF_WM_HINTS",
    "_NET_FRAME_EXTENTS",
    "_NET_REQUEST_FRAME_EXTENTS",
    "_NET_SUPPORTED",
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_STATE",
    "_NET_WM_STATE_DEMANDS_ATTENTION",
    "_NET_WM_STATE_SKIP_PAGER",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_NORMAL",
};

// The atom of `name`, asked of the server once: the program has one connection for its life.
xcb_atom_t Atom(xcb_connection_t* c, const std::string& name) {
  static std::map<std::string, xcb_atom_t> known;
  if (known.empty()) {
    std::vector<xcb_intern_atom_cookie_t> asked;
    for (const char* each : kAtomNames)
      asked.push_back(xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(each)), each));
    for (std::size_t i = 0; i < asked.size(); ++i) {
      Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, asked[i], nullptr));
      if (reply) known.emplace(kAtomNames[i], reply->atom);
    }
  }
  if (const auto it = known.find(name); it != known.end()) return it->second;
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  if (!reply) return XCB_ATOM_NONE;
  known.emplace(name, reply->atom);
  return reply->atom;
}

Reply<xcb_get_property_reply_t> Property(xcb_connection_t* c, xcb_window_t window,
                                         xcb_atom_t property, xcb_atom_t type,
                                         std::uint32_t length) {
  return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, property, type, 0, length), nullptr));
}

bool HoldsAtom(const xcb_get_property_reply_t* list, xcb_atom_t atom) {
  if (!list || list->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(list));
  const int count = xcb_get_property_value_length(list) / 4;
  return std::find(atoms, atoms + count, atom) != atoms + count;
}

// The window of a running window manager that complies with the extended hints, or none. A
// manager that has gone leaves its _NET_SUPPORTED behind; its check window goes with it. With
// `offers`, also whether it offers `feature`: asked in the same round trip.
xcb_window_t RunningWindowManager(xcb_connection_t* c, xcb_window_t root,
                                  xcb_atom_t feature = XCB_ATOM_NONE, bool* offers = nullptr) {
  const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
  const xcb_get_property_cookie_t asked_check =
      xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1);
  xcb_get_property_cookie_t asked_supported{};
  if (offers)
    asked_supported =
        xcb_get_property(c, 0, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096);
  Reply<xcb_get_property_reply_t> on_root(xcb_get_property_reply(c, asked_check, nullptr));
  Reply<xcb_get_property_reply_t> supported(
      offers ? xcb_get_property_reply(c, asked_supported, nullptr) : nullptr);
  if (offers) *offers = false;
  if (!on_root || xcb_get_property_value_length(on_root.get()) < 4) return XCB_WINDOW_NONE;
  xcb_window_t wm = 0;
  std::memcpy(&wm, xcb_get_property_value(on_root.get()), sizeof wm);
  auto on_itself = Property(c, wm, check, XCB_ATOM_WINDOW, 1);
  if (!on_itself || xcb_get_property_value_length(on_itself.get()) < 4) return XCB_WINDOW_NONE;
  if (offers) *offers = HoldsAtom(supported.get(), feature);
  return wm;
}

// _NET_FRAME_EXTENTS of `window` (left, right, top, bottom), when it has one.
bool FrameExtentsOf(const xcb_get_property_reply_t* reply, QMargins& margins) {
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply) < 16) return false;
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
  margins = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                     static_cast<int>(v[3]));
  return true;
}

bool ReadFrameExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t extents,
                      QMargins& margins) {
  return FrameExtentsOf(Property(c, window, extents, XCB_ATOM_CARDINAL, 4).get(), margins);
}

}  // namespace

namespace {

struct MotifHints {
  std::uint32_t values[5] = {};
  // What tells one kind of frame from another: the functions and decorations asked for.
  std::uint32_t Key() const { return (values[1] << 8) | values[2]; }
};

MotifHints MotifHintsOf(const WindowDecorations& d) {
  std::uint32_t functions = kMwmFuncMove;
  std::uint32_t decorations = 0;
  if (d.border || d.title) decorations |= kMwmDecorBorder;
  if (d.title) decorations |= kMwmDecorTitle;
  if (d.system_menu) decorations |= kMwmDecorMenu;
  if (d.close) functions |= kMwmFuncClose;
  if (d.minimize) {
    decorations |= kMwmDecorMinimize;
    functions |= kMwmFuncMinimize;
  }
  if (d.maximize) {
    decorations |= kMwmDecorMaximize;
    functions |= kMwmFuncMaximize;
  }
  if (d.sizing) {
    decorations |= kMwmDecorResizeHandle;
    functions |= kMwmFuncResize;
  }
  MotifHints hints;
  hints.values[0] = kMwmHintsFunctions | kMwmHintsDecorations;
  hints.values[1] = functions;
  hints.values[2] = decorations;
  return hints;
}

// The frames the window manager has told, by kind.
std::map<FrameKind, QMargins>& KnownFrames() {
  static std::map<FrameKind, QMargins> known;
  return known;
}

// Windows never shown whose frame the window manager was asked for ahead of a real one.
std::map<FrameKind, xcb_window_t>& Probes() {
  static std::map<FrameKind, xcb_window_t> probes;
  return probes;
}

void SendFrameExtentsRequest(xcb_connection_t* c, xcb_window_t root, xcb_window_t window,
                             xcb_atom_t request) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = request;
  xcb_send_event(c, 0, root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
}

// Waits for the window manager's answer about `window`, within the deadline.
bool AwaitFrameExtents(xcb_connection_t* c, xcb_window_t window, QMargins& margins) {
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  const auto deadline = std::chrono::steady_clock::now() + kFrameExtentsDeadline;
  while (!ReadFrameExtents(c, window, extents, margins)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kFrameExtentsPoll);
  }
  return true;
}

}  // namespace

xcb_connection_t* X11Connection() {
  return Connection();
}

void RequestDecorations(QWidget& window, const WindowDecorations& d) {
  xcb_connection_t* c = Connection();
  if (!c || !window.windowHandle()) return;
  const MotifHints hints = MotifHintsOf(d);
  const xcb_atom_t atom = Atom(c, "_MOTIF_WM_HINTS");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), atom,
                      atom, 32, 5, hints.values);
  window.setProperty(kDecorationsProperty, hints.Key());
  xcb_flush(c);
}

void AnticipateFrame(const WindowDecorations& decorations, bool dialog) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  const xcb_window_t root = RootOf(c);
  const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  bool offers_request = false;
  const xcb_window_t wm = RunningWindowManager(c, root, request, &offers_request);
  if (wm == XCB_WINDOW_NONE) return;
  const MotifHints hints = MotifHintsOf(decorations);
  const FrameKind kind{wm, hints.Key(), dialog};
  if (KnownFrames().count(kind) || Probes().count(kind)) return;
  if (!offers_request) return;
  // A window of that kind, never shown, that the window manager is asked about instead.
  const xcb_window_t probe = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  const xcb_atom_t motif = Atom(c, "_MOTIF_WM_HINTS");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, motif, motif, 32, 5, hints.values);
  const xcb_atom_t type =
      Atom(c, dialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, probe, Atom(c, "_NET_WM_WINDOW_TYPE"),
                      XCB_ATOM_ATOM, 32, 1, &type);
  SendFrameExtentsRequest(c, root, probe, request);
  Probes().emplace(kind, probe);
}

void RequestSkipTaskbarAndPager(QWidget& window) {
  xcb_connection_t* c = Connection();
  if (!c || !window.windowHandle() || window.isVisible()) return;
  const xcb_window_t id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
  // Qt merges its own states into what the unmapped window already carries when it maps it.
  std::vector<xcb_atom_t> states;
  if (auto reply = Property(c, id, state, XCB_ATOM_ATOM, 1024); reply && reply->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    states.assign(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
  }
  for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    const xcb_atom_t atom = Atom(c, name);
    if (atom != XCB_ATOM_NONE && std::find(states.begin(), states.end(), atom) == states.end())
      states.push_back(atom);
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(states.size()), states.data());
  xcb_flush(c);
}

void RequestAttention(QWidget& window) {
  xcb_connection_t* c = Connection();
  if (!c || !window.windowHandle() || !window.isVisible()) {
    QApplication::alert(&window);
    return;
  }
  constexpr std::uint32_t kAdd = 1;
  constexpr std::uint32_t kFromApplication = 1;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = static_cast<xcb_window_t>(window.winId());
  event.type = Atom(c, "_NET_WM_STATE");
  event.data.data32[0] = kAdd;
  event.data.data32[1] = Atom(c, "_NET_WM_STATE_DEMANDS_ATTENTION");
  event.data.data32[3] = kFromApplication;
  xcb_send_event(c, 0, RootOf(c),
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
}

QMargins ExpectedFrameMargins(QWidget& window) {
  xcb_connection_t* c = Connection();
  if (!c || !window.windowHandle()) return {};
  const xcb_window_t id = static_cast<xcb_window_t>(window.winId());
  const xcb_window_t root = RootOf(c);
  QMargins margins;
  // The window's own extents, the manager and what it offers, in one round trip where the
  // manager is there.
  const xcb_get_property_cookie_t asked_own =
      xcb_get_property(c, 0, id, Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4);
  const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  bool offers_request = false;
  const xcb_window_t wm = RunningWindowManager(c, root, request, &offers_request);
  if (FrameExtentsOf(
          Reply<xcb_get_property_reply_t>(xcb_get_property_reply(c, asked_own, nullptr)).get(),
          margins))
    return margins;
  if (wm == XCB_WINDOW_NONE) return {};
  // A window manager draws the same frame around windows that ask for the same decorations:
  // once it has told it, the next such window need not wait for it (the busy window comes
  // up for every run). It may have been asked ahead, about a window never shown.
  const FrameKind kind{wm, window.property(kDecorationsProperty).toUInt(),
                       window.windowType() == Qt::Dialog};
  if (const auto it = KnownFrames().find(kind); it != KnownFrames().end()) return it->second;
  if (const auto probe = Probes().find(kind); probe != Probes().end()) {
    const bool told = AwaitFrameExtents(c, probe->second, margins);
    xcb_destroy_window(c, probe->second);
    xcb_flush(c);
    Probes().erase(probe);
    if (!told) return {};
    KnownFrames().emplace(kind, margins);
    return margins;
  }
  if (!offers_request) return {};
  SendFrameExtentsRequest(c, root, id, request);
  if (!AwaitFrameExtents(c, id, margins)) return {};
  KnownFrames().emplace(kind, margins);
  return margins;
}

QMargins ReportedFrameMargins(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle ? handle->frameMargins() : QMargins();
}

}  // namespace win
