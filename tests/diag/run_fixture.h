// SPDX-License-Identifier: GPL-3.0-or-later
// A panel ready for runs: opened on the simulated programmer (instant mode, trace in memory),
// the start-up's boxes and transfers forgotten. Events posted before a run are what the run's
// message pumps find in the queue, so a test acts "at the n-th pump" of a run with AtPump.
#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "box/register_map.h"
#include "link/link.h"
#include "panel_fixture.h"
#include "recording_port.h"

class RunTest : public PanelTest {
 protected:
  // A probe still posted when the test ends finds the fixture gone and does nothing.
  ~RunTest() override {
    *alive_ = false;
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
  }

  RecordingPanel& Open() {
    RecordingPanel& panel = OpenPanel();
    boxes_.Clear();
    box().ClearTrace();
    return panel;
  }

  sim::SimulatedProgrammer& box() { return startup_.box(); }
  std::vector<std::pair<int, int>> Transfers() const { return startup_.Transfers(); }

  // Runs `action` inside the `n`-th message pump from now (1 = the next one), and `each` (when
  // given) inside every pump up to it. A pump that finds it dispatches it once and posts the
  // rest for the next pump.
  void AtPump(int n, std::function<void()> action, std::function<void()> each = {}) {
    pumps_ = 0;
    PostPumpProbe(n, std::make_shared<std::function<void()>>(std::move(action)),
                  std::make_shared<std::function<void()>>(std::move(each)));
  }
  // Pumps that have dispatched the probe so far.
  int pumps() const { return pumps_; }

  // Clicks "Abbrechen" at the `n`-th pump, as a user does.
  void CancelAtPump(int n) {
    AtPump(n, [this] { panel_->AbbrechenButton.Click(); });
  }

  // Clicks the button `control_id` as a user does.
  void Click(int control_id) { qobject_cast<QAbstractButton*>(Control(control_id))->click(); }

  // The texts of the boxes shown since the panel opened.
  std::vector<std::string> Texts() const { return boxes_.Texts(); }

 private:
  void PostPumpProbe(int n, std::shared_ptr<std::function<void()>> action,
                     std::shared_ptr<std::function<void()>> each) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive = alive_, n, action, each] {
          if (!*alive) return;
          ++pumps_;
          if (*each) (*each)();
          if (pumps_ == n) {
            (*action)();
          } else {
            PostPumpProbe(n, action, each);
          }
        },
        Qt::QueuedConnection);
  }

  int pumps_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Counts the paint events a widget receives while it lives.
class PaintCounter : public QObject {
 public:
  PaintCounter(QWidget* widget, int& paints) : widget_(widget), paints_(paints) {
    widget_->installEventFilter(this);
  }
  ~PaintCounter() override { widget_->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints_;
    return false;
  }

 private:
  QWidget* widget_;
  int& paints_;
};

// The recording port in place of the simulator, for a test that proves exact transfers: an
// instant PIC that reads the data bus back as written.
class RecordingPortInPlace {
 public:
  RecordingPortInPlace() {
    PicScript script;
    script.final_status = PicScript::DataBus([](std::uint8_t data) { return data; });
    port.AnswerAsPic(script);
  }
  ScopedRecordingPort port;
};
