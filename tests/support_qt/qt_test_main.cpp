// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every UI test program: a QApplication on the offscreen platform unless the
// environment names another (QT_QPA_PLATFORM), with the program's look, and a window registry
// that keeps every window inside the process.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/framework/app.h"
#include "platform/win/window_registry.h"

int main(int argc, char** argv) {
  // Also while the build lists the tests (gtest_discover_tests runs the program without the
  // tests' environment): no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // argc and argv are main's: they outlive the application object.
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  win::PrepareApplicationLook();
  // No test meets the session's windows or leaves entries in the per-user directory.
  win::SetWindowRegistryPlaces({std::string(), std::string()});
  return RUN_ALL_TESTS();
}
