// SPDX-License-Identifier: GPL-3.0-or-later
// Windows of other X clients, on an Xvfb server of the test's own.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/win/window_registry.h"
#include "platform/win/x11_windows.h"

namespace {

using registry_test::ChildProcess;

constexpr int kServerStartTimeout_ms = 15000;
constexpr int kServerStopTimeout_ms = 5000;
constexpr const char kBusyTitle[] = "QuelvaronDevil";
// WM_STATE as a window manager writes it: NormalState, no icon window.
constexpr std::uint32_t kWmStateNormal[] = {1, 0};

bool Found(const std::string& title) {
  return win::FindWindowA(nullptr, title.c_str());
}

// A text property of a window: which property, of which type, and its bytes.
struct Name {
  const char* property;  // "WM_NAME" or "_NET_WM_NAME"
  const char* type;      // "STRING", "UTF8_STRING" or "COMPOUND_TEXT"
  std::string value;
};

class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string xvfb = registry_test::FindInPath("Xvfb");
    if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
    display_ = registry_test::StartXvfb(xvfb, "320x240x24", kServerStartTimeout_ms, server_);
    ASSERT_FALSE(display_.empty()) << "Xvfb did not start";

    if (const char* previous = std::getenv("DISPLAY")) previous_display_ = previous;
    ::setenv("DISPLAY", display_.c_str(), 1);
    previous_places_ = win::CurrentWindowRegistryPlaces();
    // No registry directory: only the X server's windows (and none of our own) are found.
    win::SetWindowRegistryPlaces({std::string(), std::nullopt});
    places_set_ = true;
    // As the framework does at start-up.
    win::UseX11WindowSearch();

    client_ = xcb_connect(display_.c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(client_), 0);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(client_)).data->root;
  }

  void TearDown() override {
    if (client_ != nullptr) xcb_disconnect(client_);
    if (places_set_) win::SetWindowRegistryPlaces(previous_places_);
    if (previous_display_) {
      ::setenv("DISPLAY", previous_display_->c_str(), 1);
    } else {
      ::unsetenv("DISPLAY");
    }
    // SIGTERM lets the server remove its socket and lock file; it is killed if it hangs.
    server_.Stop(kServerStopTimeout_ms);
  }

  xcb_atom_t Atom(const char* name) {
    const auto cookie =
        xcb_intern_atom(client_, 0, static_cast<std::uint16_t>(std::string(name).size()), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(client_, cookie, nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  // Another client's window: created (under `parent`, or the root), named and perhaps mapped.
  xcb_window_t MakeWindow(const std::vector<Name>& names, bool mapped,
                          std::optional<xcb_window_t> parent = std::nullopt) {
    const xcb_window_t window = xcb_generate_id(client_);
    xcb_create_window(client_, XCB_COPY_FROM_PARENT, window, parent.value_or(root_), 10, 10, 50, 50,
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    for (const Name& name : names) {
      xcb_change_property(client_, XCB_PROP_MODE_REPLACE, window, Atom(name.property),
                          Atom(name.type), 8, static_cast<std::uint32_t>(name.value.size()),
                          name.value.data());
    }
    if (mapped) xcb_map_window(client_, window);
    Sync();
    return window;
  }

  void MarkManaged(xcb_window_t window) {
    const xcb_atom_t wm_state = Atom("WM_STATE");
    xcb_change_property(client_, XCB_PROP_MODE_REPLACE, window, wm_state, wm_state, 32, 2,
                        kWmStateNormal);
    Sync();
  }

  void Destroy(xcb_window_t window) {
    xcb_destroy_window(client_, window);
    Sync();
  }

  // After a round trip the server has carried out every request of this client.
  void Sync() {
    std::free(xcb_get_input_focus_reply(client_, xcb_get_input_focus(client_), nullptr));
  }

  ChildProcess server_;
  std::string display_;
  std::optional<std::string> previous_display_;
  win::WindowRegistryPlaces previous_places_;
  bool places_set_ = false;
  xcb_connection_t* client_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
};

TEST_F(XvfbTest, MappedWindowOfAnotherClientIsFoundByItsExactTitle) {
  const xcb_window_t window = MakeWindow({{"WM_NAME", "STRING", kBusyTitle}}, /*mapped=*/true);
  EXPECT_TRUE(Found(kBusyTitle));
  EXPECT_FALSE(Found("QuelvaronDevi"));

  xcb_unmap_window(client_, window);
  Sync();
  EXPECT_FALSE(Found(kBusyTitle));
}

TEST_F(XvfbTest, TitlesAsClientsWriteThem) {
  struct Case {
    const char* name;
    std::vector<Name> names;
    bool mapped;
    std::string search;
    bool found;
  };
  const Case cases[] = {
      {"WM_NAME", {{"WM_NAME", "STRING", kBusyTitle}}, true, kBusyTitle, true},
      {"unmapped", {{"WM_NAME", "STRING", kBusyTitle}}, false, kBusyTitle, false},
      {"longer title", {{"WM_NAME", "STRING", "QuelvaronDevilX"}}, true, kBusyTitle, false},
      {"shorter title", {{"WM_NAME", "STRING", "QuelvaronDevi"}}, true, kBusyTitle, false},
      {"_NET_WM_NAME only", {{"_NET_WM_NAME", "UTF8_STRING", kBusyTitle}}, true, kBusyTitle, true},
      // Qt: the bare title in WM_NAME, the application's name appended in _NET_WM_NAME.
      {"Qt",
       {{"WM_NAME", "UTF8_STRING", kBusyTitle},
        {"_NET_WM_NAME", "UTF8_STRING", "QuelvaronDevil \xe2\x80\x94 sibling"}},
       true,
       kBusyTitle,
       true},
      {"compound text", {{"WM_NAME", "COMPOUND_TEXT", kBusyTitle}}, true, kBusyTitle, true},
      {"Latin-1 WM_NAME",
       {{"WM_NAME", "STRING",
         "Pr\xfc"
         "fung"}},
       true,
       "Prüfung",
       true},
      {"UTF-8 _NET_WM_NAME", {{"_NET_WM_NAME", "UTF8_STRING", "Prüfung"}}, true, "Prüfung", true},
      {"UTF-8 bytes read as Latin-1", {{"WM_NAME", "STRING", "Prüfung"}}, true, "Prüfung", false},
      {"no name", {}, true, "", false},
      {"empty name", {{"WM_NAME", "STRING", ""}}, true, "", true},
  };
  for (const Case& c : cases) {
    const xcb_window_t window = MakeWindow(c.names, c.mapped);
    EXPECT_EQ(Found(c.search), c.found) << c.name;
    Destroy(window);
  }
}

TEST_F(XvfbTest, ClientWindowInsideAWindowManagerFrameIsFound) {
  Atom("WM_STATE");  // a window manager has run on this server
  const xcb_window_t frame = MakeWindow({}, /*mapped=*/true);
  const xcb_window_t client = MakeWindow({{"WM_NAME", "STRING", kBusyTitle}}, true, frame);
  EXPECT_FALSE(Found(kBusyTitle)) << "a titled sub-window is no top-level window";

  MarkManaged(client);
  EXPECT_TRUE(Found(kBusyTitle));
  EXPECT_FALSE(Found("QuelvaronDevilX"));

  xcb_unmap_window(client_, client);
  Sync();
  EXPECT_FALSE(Found(kBusyTitle));
}

TEST_F(XvfbTest, DisplayThatDoesNotAnswerFindsNothing) {
  MakeWindow({{"WM_NAME", "STRING", kBusyTitle}}, /*mapped=*/true);
  xcb_disconnect(client_);
  client_ = nullptr;
  server_.Stop(kServerStopTimeout_ms);

  EXPECT_FALSE(Found(kBusyTitle));
}

TEST_F(XvfbTest, XLookupIsOffWithoutADisplay) {
  MakeWindow({{"WM_NAME", "STRING", kBusyTitle}}, /*mapped=*/true);
  ::unsetenv("DISPLAY");
  EXPECT_FALSE(Found(kBusyTitle));
  win::SetWindowRegistryPlaces({std::string(), display_});
  EXPECT_TRUE(Found(kBusyTitle));
  win::SetWindowRegistryPlaces({std::string(), std::string()});
  EXPECT_FALSE(Found(kBusyTitle));
}

}  // namespace
