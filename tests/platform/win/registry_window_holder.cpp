// SPDX-License-Identifier: GPL-3.0-or-later
// A second process for the registry tests.
//   registry_window_holder hold TITLE...  publishes each TITLE as a window of its own, prints
//                                         "ready" and waits until it is killed;
//   registry_window_holder find TITLE     exits 0 when a window titled TITLE exists, else 1.
// Either may come after "--desktop KEY", which puts the process on that desktop.
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/win/window_registry.h"

int main(int argc, char** argv) {
  // --desktop KEY first: the windows are on that desktop, and only its windows are found.
  if (argc > 2 && std::string_view(argv[1]) == "--desktop") {
    win::SetWindowRegistryDesktop(argv[2]);
    argc -= 2;
    argv += 2;
  }
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "hold" && argc > 2) {
    // One distinct address per window stands in for the framework's window objects.
    std::vector<char> windows(static_cast<std::size_t>(argc));
    for (int i = 2; i < argc; ++i) win::PublishWindowTitle(&windows[i], argv[i]);
    std::puts("ready");
    std::fflush(stdout);
    for (;;) ::pause();
  }
  if (command == "find" && argc == 3) return win::FindWindowA(nullptr, argv[2]) ? 0 : 1;
  std::fputs("usage: registry_window_holder [--desktop KEY] hold TITLE... | find TITLE\n", stderr);
  return 2;
}
