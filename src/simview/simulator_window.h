// SPDX-License-Identifier: GPL-3.0-or-later
// The window "Simulierter Brenner": a look into the simulated programmer while the panel works
// it, and switches that break the box on purpose.
//
// It watches the box through the box's observer, from inside the link's port operations, and
// repaints itself there, directly, at most 30 times a second of wall-clock time (15 in instant
// mode): so it stays live during every run of the panel, the light show included, which
// dispatches no messages. A transfer costs it nothing: the box keeps its last transfers, and
// the window hears only of a change of register 4's output (the chart's lines) and, every few
// dozen transfers and at the first after a repaint, gets a glance at the clock; the box's clock
// it hears of only while no transfer completes, or in real-time mode every millisecond.
//
// In real-time mode its strip chart runs with the wall clock, also while the box stands still.
// The pulse widths it shows are the current test's: the panel locks its controls for every run
// (the automatic tests, the light show), and the first lock starts a new test.
//
// A fault switched here takes effect at the next transfer and is written to the simulator's
// settings file at once, key by key, so the box has it at the next start as well. The window
// follows the panel: it appears beside it, is minimised and comes back with it, lives as long
// as it does, and its close box only minimises it. Its place is kept in the settings file
// ([Simulator] ViewX, ViewY). The panel knows nothing of it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "sim/sim_observer.h"
#include "sim/simulated_programmer.h"
#include "simview/box_history.h"
#include "simview/sim_view_model.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

namespace simview {

class SocketPicture;

inline constexpr char kWindowTitle[] = "Simulierter Brenner";

// Where the window's frame goes, given the panel's frame and the screen's free area: at
// `saved` when there is a place from last time, else beside the panel, to its right where the
// screen has room, else to its left; on a screen too small for either, to the panel's right
// with at least the socket on the screen, never over the panel's buttons where that fits.
// At least the socket's part of the window is always on the screen.
QPoint PlaceBeside(const QRect& panel_frame, const QSize& frame, const QRect& room,
                   const std::optional<QPoint>& saved);

class SimulatorWindow final : public QWidget, private sim::SimObserver {
 public:
  using Clock = std::chrono::steady_clock;
  // Fewest wall-clock time between two repaints from the port operations: 30 a second in real
  // time; 15 in instant mode, where a whole run takes a fraction of a second and every repaint
  // is time the link does not get.
  static constexpr Clock::duration kRepaintInterval = std::chrono::microseconds(1'000'000 / 30);
  static constexpr Clock::duration kInstantRepaintInterval =
      std::chrono::microseconds(1'000'000 / 15);

  // When the window makes its picture and its switches: at once, or when it is first shown (a
  // program that shows it only beside its main window need not wait for them at its start).
  enum class Contents { kNow, kWhenShown };

  // Watches `box` until destroyed, from the start; faults and its place go to `settings_file`.
  SimulatorWindow(sim::SimulatedProgrammer& box, std::string settings_file,
                  Contents contents = Contents::kNow);
  ~SimulatorWindow() override;

  // Shows the window beside `panel` (to its right where the screen has room, else to its left,
  // else as far right as the screen allows), or where it was last time, and follows it from
  // then on: the window goes when the panel does.
  void ShowBeside(QWidget& panel);
  // Shows the window as soon as the program's main window appears, beside it.
  void FollowMainWindow();

  // What the window showed at its last repaint.
  const SimViewModel& model() const { return model_; }
  // Builds the model from the box now and repaints.
  void RepaintNow();

  // For the tests: the wall clock the repaints and the real-time chart are paced by, and a
  // call after every repaint.
  void SetClockForTest(std::function<Clock::time_point()> clock);
  void SetRepaintListener(std::function<void(const SimViewModel&)> listener) {
    repaint_listener_ = std::move(listener);
  }
  int RepaintCount() const { return repaint_count_; }

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // sim::SimObserver, inside the port operations.
  Interest Follows() const override;
  void OutputChanged(std::uint64_t time_ns, std::uint8_t reg, std::uint8_t output) override;
  void TransfersPassed(std::uint64_t time_ns) override;
  void TimePassed(std::uint64_t now_ns) override;

  // The box moves: a look at the clock, and a repaint when one is due.
  void Glance();
  // The box has moved since the last repaint, or something else wants showing.
  bool Stale() const;
  void RepaintIfDue();
  void CatchUp();
  Clock::duration RepaintInterval() const {
    return box_.realtime() ? kRepaintInterval : kInstantRepaintInterval;
  }
  // The wall clock in ns, counted so that it read the chart's clock when the window started
  // watching (or the test's clock was set).
  std::uint64_t WallNs() const;
  void StartWallClock();

  // The picture and the switches, made once.
  void BuildContents();
  QWidget* BuildFaultSwitches();
  // The page of the cable's faults: a line and its state, a bridge, a loose contact.
  QWidget* BuildCableSwitches(QWidget* parent);
  // The state switch shows the state of the line chosen, the summary every faulty line.
  void ShowCableLine();
  void CableStateChosen();
  // The switches as the box's faults say.
  void ShowFaults(const sim::Faults& faults);
  // The faults as the switches say.
  sim::Faults SwitchedFaults() const;
  void SwitchChanged(QCheckBox* source);

  // The window follows the panel's state: hidden and shown with it by the program, minimised
  // with it and back with it, unless the user had put the window aside before.
  void FollowPanel(const QEvent& event);
  void GoWithPanel();
  void ComeBackWithPanel();
  // Keeps the window's input open while a modal window (the panel, its message boxes) runs.
  void FollowModalWindow();
  void Minimise();
  void SavePlace();

  sim::SimulatedProgrammer& box_;
  std::string settings_file_;
  BoxHistory history_;
  SimViewModel model_;
  SocketPicture* picture_ = nullptr;

  std::function<Clock::time_point()> clock_ = [] { return Clock::now(); };
  Clock::time_point wall_origin_{};
  Clock::time_point last_repaint_{};
  bool dirty_ = false;
  bool painting_ = false;
  // The next repaint paints everything, not only what changed: the window has just appeared.
  bool whole_picture_ = true;
  QTimer catch_up_;
  std::function<void(const SimViewModel&)> repaint_listener_;
  int repaint_count_ = 0;

  QWidget* panel_ = nullptr;
  // The panel's controls are locked: a test runs.
  bool test_running_ = false;
  bool hidden_with_panel_ = false;
  bool gone_with_panel_ = false;
  bool minimising_ = false;
  bool placed_ = false;
  std::optional<QPoint> saved_place_;

  // The switches.
  QCheckBox* programmer_off_ = nullptr;
  QCheckBox* cable_unplugged_ = nullptr;
  QCheckBox* pic_never_idle_ = nullptr;
  QCheckBox* lower_dead_ = nullptr;
  QCheckBox* upper_dead_ = nullptr;
  QCheckBox* stuck_low_[8] = {};
  QCheckBox* stuck_high_[8] = {};
  QCheckBox* swap_ = nullptr;
  QSpinBox* swap_a_ = nullptr;
  QSpinBox* swap_b_ = nullptr;
  QCheckBox* slow_pic_ = nullptr;
  QSpinBox* slow_pic_us_ = nullptr;
  QCheckBox* chip_ = nullptr;
  QSpinBox* chip_byte_ = nullptr;
  QComboBox* cable_line_ = nullptr;
  QComboBox* cable_state_ = nullptr;
  QLabel* cable_summary_ = nullptr;
  QCheckBox* bridge_ = nullptr;
  QSpinBox* bridge_a_ = nullptr;
  QSpinBox* bridge_b_ = nullptr;
  QCheckBox* intermittent_ = nullptr;
  QSpinBox* intermittent_line_ = nullptr;
  QDoubleSpinBox* intermittent_percent_ = nullptr;
  QSpinBox* intermittent_seed_ = nullptr;
  double shown_percent_ = 0;  // the rate switch as the box's fault last set it
  sim::Faults shown_faults_;
  bool showing_faults_ = false;
};

}  // namespace simview
