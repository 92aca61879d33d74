// SPDX-License-Identifier: GPL-3.0-or-later
// Windows of another process, for the start-up and busy-window tests: the registry tests'
// holder program publishes titles into a runtime directory of the test's own, and this
// process looks there (and nowhere else) for the length of a scope.
//
//   OtherProcessWindows others;          // a fresh directory, installed as the registry's
//   others.Hold({"QuelvaronDevil"});     // returns once the window exists
//   ...
//   others.Release();                    // the other program ends; its window is gone
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "platform/win/window_registry.h"

class OtherProcessWindows {
 public:
  static constexpr int kReadyTimeout_ms = 10000;

  OtherProcessWindows() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qs-others-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    runtime_ = pattern;
    places_ = std::make_unique<win::ScopedWindowRegistryPlaces>(
        win::WindowRegistryPlaces{(runtime_ / "quandelscope-windows").string(), std::string()});
  }
  ~OtherProcessWindows() {
    Release();
    places_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(runtime_, ignored);
  }
  OtherProcessWindows(const OtherProcessWindows&) = delete;
  OtherProcessWindows& operator=(const OtherProcessWindows&) = delete;

  // True when the holder program was built (it comes with the registry tests).
  static bool Available() {
#ifdef REGISTRY_WINDOW_HOLDER
    return true;
#else
    return false;
#endif
  }

  // Starts another program that shows windows with these titles; returns when they exist.
  // Fails the test (and returns false) when the program does not come up.
  bool Hold(const std::vector<std::string>& titles) {
#ifdef REGISTRY_WINDOW_HOLDER
    Release();
    registry_test::ChildProcess::Options options;
    options.arguments = {REGISTRY_WINDOW_HOLDER, "hold"};
    options.arguments.insert(options.arguments.end(), titles.begin(), titles.end());
    // The holder finds the directory as every program does: under XDG_RUNTIME_DIR. It must
    // not meet the session's display.
    options.environment = registry_test::EnvironmentWith({"XDG_RUNTIME_DIR", "DISPLAY"},
                                                         {"XDG_RUNTIME_DIR=" + runtime_.string()});
    holder_.emplace(options);
    if (!holder_->running()) {
      ADD_FAILURE() << "the holder could not be started";
      holder_.reset();
      return false;
    }
    if (holder_->ReadLine(kReadyTimeout_ms) != "ready") {
      ADD_FAILURE() << "the holder did not put up its windows";
      Release();
      return false;
    }
    return true;
#else
    static_cast<void>(titles);
    ADD_FAILURE() << "the holder program was not built";
    return false;
#endif
  }

  // Ends the other program; its windows go with it.
  void Release() {
    holder_.reset();
  }

 private:
  std::filesystem::path runtime_;
  std::unique_ptr<win::ScopedWindowRegistryPlaces> places_;
  std::optional<registry_test::ChildProcess> holder_;
};
