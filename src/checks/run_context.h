// SPDX-License-Identifier: GPL-3.0-or-later
// What a test needs of whoever runs it: the progress of the run (the only place it lets its
// caller's world go on: a panel pumps its messages at a tick), the cancel flag, and the place
// its report goes. The panel is one such runner, the command-line check another; the tests
// themselves know neither.
//
//   class Console : public checks::RunContext { ... };
//   Console run;
//   const checks::TestRecord record = checks::CableTest(run);
#pragma once

#include <cstdint>
#include <string>

namespace checks {

class RunContext {
 public:
  virtual ~RunContext() = default;

  // A run of `total` steps begins (again, for a test that repeats in passes).
  virtual void PrepareProgress(std::uint32_t total) = 0;
  // One step done. A step that completes a tick is where the runner does its own work: a
  // panel dispatches its waiting messages there, and a click on "Abbrechen" sets the flag.
  virtual void StepProgress() = 0;
  // The progress shown back at 0: at the end of a run and when a new pass begins.
  virtual void RestartProgress() = 0;
  // The cancel flag: 0 while the run may go on; a data test words its report as cancelled
  // when it is exactly 1.
  virtual std::int32_t CancelRequested() const = 0;
  // The report a data test ends with, and its detailed text (empty when there is nothing
  // more to say). The runner shows it and returns when the user has seen it.
  virtual void Report(const std::string& text, const std::string& details) = 0;
  // Between the long waits of the light show, which takes no progress steps: a runner with
  // windows keeps them painted here. Nothing by default.
  virtual void LookAfterWindows() {}
};

}  // namespace checks
