// SPDX-License-Identifier: GPL-3.0-or-later
// The window "Simulierter Brenner" beside a real panel on the simulated programmer (instant
// mode): it follows the panel's clicks and runs from inside the port operations, its fault
// switches break the box for the panel's own tests and go into quandelscope-sim.ini, and its
// close box only puts it aside. The tests read the window's model; one reads its picture.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QSpinBox>
#include <QTest>
#include <QWindow>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "box/panel_controls.h"
#include "box/socket_pins.h"
#include "modal_answerer.h"
#include "platform/win/profile.h"
#include "queued_input.h"
#include "run_fixture.h"
#include "sim/sim_config.h"
#include "sim/sim_observer.h"
#include "simview/simulator_window.h"
#include "simview/socket_picture.h"

namespace {

using simview::SimulatorWindow;
using simview::SimViewModel;

constexpr int kA0Box = panel_id::kSocketA0;

// The simulator's settings file as a user keeps it.
constexpr char kSettings[] =
    "[Simulator]\r\n"
    "; 1 keeps wall-clock pace, 0 runs instantly\r\n"
    "Realtime=0\r\n"
    "Trace=\r\n"
    "\r\n"
    "[Faults]\r\n"
    "NoAnswer=off\r\n"
    "PicNeverIdle=0\r\n"
    "DataStuckLow=0\r\n"
    "DataStuckHigh=0\r\n";

class SimulatorWindowTest : public RunTest {
 protected:
  // The panel opened on a healthy box; then `faults` switched, and the window opened.
  SimulatorWindow& OpenWindow(const sim::Faults& faults = {}) {
    Open();
    box().SetFaults(faults);
    window_ = std::make_unique<SimulatorWindow>(box(), sim::kSimConfigFile);
    window_->ShowBeside(*panel_->widget());
    return *window_;
  }

  void TearDown() override {
    window_.reset();
    RunTest::TearDown();
  }

  // Waits, at most five seconds, for the window to show what `shown` asks for.
  bool WindowShows(const std::function<bool(const SimViewModel&)>& shown) {
    return QTest::qWaitFor([&] { return shown(window_->model()); }, 5000);
  }

  template <typename T>
  T* Child(const char* name) const {
    T* child = window_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  std::string FileText(const char* name) const {
    std::ifstream in(startup_.directory() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteFile(const char* name, const std::string& text) const {
    std::ofstream(startup_.directory() / name, std::ios::binary) << text;
  }

  std::unique_ptr<SimulatorWindow> window_;
};

TEST_F(SimulatorWindowTest, ShowsThePanelsClicksOnTheSocket) {
  OpenWindow();
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("Simulierter Brenner"));
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(window_->model().LitPins().empty());

  Click(kA0Box);
  EXPECT_TRUE(WindowShows([](const SimViewModel& m) { return m.Pin(12).lit; }));
  EXPECT_EQ(window_->model().LitPins(), std::vector<int>{12});
  EXPECT_EQ(window_->model().transfers.at(0).reg, reg::kLowAddress);
  EXPECT_EQ(window_->model().transfers.at(0).value, 0x01);
  Click(kA0Box);
  EXPECT_TRUE(WindowShows([](const SimViewModel& m) { return !m.Pin(12).lit; }));

  Click(panel_id::kVcc5V00);
  EXPECT_TRUE(WindowShows([](const SimViewModel& m) { return m.vcc_volts == 5.0; }));
  EXPECT_FALSE(window_->model().Pin(32).vcc_volts);
  Click(panel_id::kVccPin32);
  EXPECT_TRUE(WindowShows([](const SimViewModel& m) { return m.Pin(32).vcc_volts == 5.0; }));
  const SimViewModel& m = window_->model();
  EXPECT_TRUE(m.Pin(32).lit);
  EXPECT_FALSE(m.Pin(32).vpp_volts);
  EXPECT_EQ(m.LitPins(), std::vector<int>{32});
  for (const simview::RelayView& r : m.relays)
    EXPECT_EQ(r.on, r.supply == sim::Supply::kVcc && r.pin == 32) << r.pin;
}

TEST_F(SimulatorWindowTest, MadeWhenShownItHasWatchedTheBoxSinceItWasMade) {
  // As quandelscope-sim makes it: before the panel, with its picture and switches made only
  // when it comes up beside the panel. What the box did meanwhile (the start's search) is
  // shown all the same, and the window works as one made at once.
  window_ = std::make_unique<SimulatorWindow>(box(), sim::kSimConfigFile,
                                              SimulatorWindow::Contents::kWhenShown);
  OpenPanel();
  const std::size_t start_transfers = box().Trace().size();
  EXPECT_GT(start_transfers, 0u);
  EXPECT_EQ(window_->findChild<simview::SocketPicture*>(), nullptr);
  EXPECT_EQ(window_->findChild<QCheckBox*>(), nullptr);

  window_->ShowBeside(*panel_->widget());
  EXPECT_TRUE(window_->isVisible());
  EXPECT_NE(window_->findChild<simview::SocketPicture*>(), nullptr);
  EXPECT_NE(window_->findChild<QCheckBox*>(), nullptr);
  EXPECT_FALSE(window_->model().transfers.empty());

  Click(kA0Box);
  EXPECT_TRUE(WindowShows([](const SimViewModel& m) { return m.Pin(12).lit; }));
  EXPECT_EQ(window_->model().transfers.at(0).reg, reg::kLowAddress);
}

TEST_F(SimulatorWindowTest, PictureLightsTheLampOfAHighLine) {
  OpenWindow();
  auto* picture = window_->findChild<simview::SocketPicture*>();
  ASSERT_NE(picture, nullptr);
  const auto lamp = [&](int pin) {
    window_->RepaintNow();
    return picture->grab().toImage().pixelColor(simview::SocketPicture::LampCentre(pin) +
                                                QPoint(2, 2));
  };
  EXPECT_NE(lamp(12), simview::SocketPicture::kLampOn);
  Click(kA0Box);
  EXPECT_EQ(lamp(12), simview::SocketPicture::kLampOn);
  EXPECT_NE(lamp(11), simview::SocketPicture::kLampOn);
}

// On a laptop's 1280 by 800 screen the whole window goes beside the panel, right of it, and
// none of its switches is cut off in the corner they sit in.
TEST_F(SimulatorWindowTest, FitsBesideThePanelOnALaptopScreen) {
  OpenWindow();
  // A window manager's frame: a title bar and a thin border (openbox's, with some to spare).
  const QMargins frame(3, 24, 3, 3);
  const QSize outer = window_->frameGeometry().size().grownBy(frame);
  const QRect panel(10, 10, 536, 330);
  const QRect screen(0, 0, 1280, 800);
  const QPoint place = simview::PlaceBeside(panel, outer, screen, std::nullopt);
  EXPECT_GT(place.x(), panel.right());
  EXPECT_TRUE(screen.contains(QRect(place, outer))) << outer.width() << "x" << outer.height();

  auto* switches = window_->findChild<QGroupBox*>();
  ASSERT_NE(switches, nullptr);
  EXPECT_TRUE(simview::SocketPicture::SwitchesArea().contains(switches->geometry()));
  const QSize needed = switches->minimumSizeHint();
  EXPECT_LE(needed.width(), switches->width());
  EXPECT_LE(needed.height(), switches->height());
  for (const QWidget* w : switches->findChildren<QWidget*>())
    EXPECT_TRUE(switches->rect().contains(w->geometry())) << w->objectName().toStdString();
}

// Stands between the box and the window: passes on everything the window follows, and lets
// the test act right after every transfer, once the window has heard what it would of it.
class ObserverBetween final : public sim::SimObserver {
 public:
  ObserverBetween(sim::SimulatedProgrammer& box, std::function<void()> after_transfer)
      : box_(box), window_(box.observer()), after_transfer_(std::move(after_transfer)) {
    box_.SetObserver(this);
  }
  ~ObserverBetween() { box_.SetObserver(window_); }

  Interest Follows() const override {
    Interest interest = window_->Follows();
    interest.every_transfer = true;
    return interest;
  }
  void TransferCompleted(std::uint64_t, std::uint8_t, std::uint8_t) override { after_transfer_(); }
  void OutputChanged(std::uint64_t time_ns, std::uint8_t reg, std::uint8_t output) override {
    window_->OutputChanged(time_ns, reg, output);
  }
  void TransfersPassed(std::uint64_t time_ns) override { window_->TransfersPassed(time_ns); }
  void TimePassed(std::uint64_t now_ns) override { window_->TimePassed(now_ns); }

 private:
  sim::SimulatedProgrammer& box_;
  sim::SimObserver* window_;
  std::function<void()> after_transfer_;
};

TEST_F(SimulatorWindowTest, FollowsTheLightShowWhichDispatchesNothing) {
  OpenWindow();
  // The wall clock stands still unless the test moves it: the window repaints only when a
  // step the test samples has just lit its line.
  SimulatorWindow::Clock::time_point now = SimulatorWindow::Clock::now();
  window_->SetClockForTest([&] { return now; });

  struct Sample {
    int step_pin;
    std::vector<int> lit;
    bool operator==(const Sample&) const = default;
  };
  std::vector<Sample> samples;
  const std::vector<int> sampled_pins = {1, 13, 32};
  std::size_t next = 0;
  int waiting_for = 0;
  bool in_show = false;
  window_->SetRepaintListener([&](const SimViewModel& m) {
    if (waiting_for == 0) return;
    EXPECT_TRUE(in_show);
    samples.push_back({waiting_for, m.LitPins()});
    waiting_for = 0;
  });
  const auto step_lit = [&](int pin) {
    if (pin == 32) return box().RelayOn(sim::Supply::kVcc, 32);
    return box().LineLevel(kSocketPins[static_cast<std::size_t>(pin - 1)].name);
  };
  ObserverBetween between(box(), [&] {
    if (next < sampled_pins.size() && step_lit(sampled_pins[next])) {
      waiting_for = sampled_pins[next++];
      now += std::chrono::seconds(1);
    }
  });

  in_show = true;
  Click(panel_id::kLightShow);
  in_show = false;
  EXPECT_EQ(samples, (std::vector<Sample>{{1, {1}}, {13, {13}}, {32, {32}}}));
  // The show has ended; a pin-32 relay still closed would be lit at 0 V in no lamp.
  window_->RepaintNow();
  EXPECT_TRUE(window_->model().LitPins().empty());
  EXPECT_EQ(window_->model().vcc_volts, 0.0);
}

TEST_F(SimulatorWindowTest, AFaultSwitchedInTheWindowBreaksTheCableTestAndStaysInTheFile) {
  WriteFile(sim::kSimConfigFile, kSettings);
  OpenWindow();
  box().ClearTrace();
  QCheckBox* d0_low = Child<QCheckBox>("stuckLowD0");
  ASSERT_NE(d0_low, nullptr);
  QTest::mouseClick(d0_low, Qt::LeftButton);
  EXPECT_TRUE(d0_low->isChecked());
  EXPECT_EQ(box().faults().data_stuck_low, 0x01);
  EXPECT_EQ(box().TraceLines().at(0).substr(box().TraceLines().at(0).find(' ')),
            " fault DataStuckLow 0x01");

  std::string expected = kSettings;
  expected.replace(expected.find("DataStuckLow=0"), 14, "DataStuckLow=0x01");
  EXPECT_EQ(FileText(sim::kSimConfigFile), expected);
  EXPECT_FALSE(startup_.SettingsFileExists());  // QUELVARO.INI is not the simulator's

  // A million line changes are not worth keeping.
  box().SetMemoryTrace(false);
  ScopedQtMessageBoxes real_boxes;
  ModalAnswerer answerer;
  answerer.ExpectMessageBox();
  Click(panel_id::kKabeltest);
  answerer.Verify();
  EXPECT_EQ(answerer.MessageTexts(),
            std::vector<std::string>{"Gesendete Bytes 100000\nLesefehler 50000"});

  // Switched off again, the file holds what the user wrote.
  QTest::mouseClick(d0_low, Qt::LeftButton);
  EXPECT_EQ(box().faults(), sim::Faults{});
  EXPECT_EQ(FileText(sim::kSimConfigFile), kSettings);
}

TEST_F(SimulatorWindowTest, EveryFaultSwitchSetsItsFaultAndItsKey) {
  OpenWindow();
  struct Case {
    const char* switch_name;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"faultProgrammerOff", "NoAnswer", "0xFF"},
      {"faultCableUnplugged", "NoAnswer", "0x00"},
      {"faultPicNeverIdle", "PicNeverIdle", "1"},
      {"faultLower8255Dead", "Lower8255Dead", "1"},
      {"faultUpper8255Dead", "Upper8255Dead", "1"},
      {"stuckHighD7", "DataStuckHigh", "0x80"},
      {"faultSwap", "DataSwap", "0,1"},
      {"faultSlowPic", "SlowPicNs", "500000"},
      {"faultChip", "ChipInSocket", "0xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switch_name);
    QCheckBox* box_switch = Child<QCheckBox>(c.switch_name);
    ASSERT_NE(box_switch, nullptr);
    box_switch->click();
    const sim::SimConfig config = sim::LoadSimConfig(sim::kSimConfigFile);
    EXPECT_EQ(config.faults, box().faults());
    char value[32];
    win::GetPrivateProfileStringA("Faults", c.key, "", value, sizeof value, sim::kSimConfigFile);
    EXPECT_STREQ(value, c.value);
    box_switch->click();
    EXPECT_EQ(box().faults(), sim::Faults{});
  }
  // The two ends of the cable: the one switched last holds.
  Child<QCheckBox>("faultProgrammerOff")->click();
  Child<QCheckBox>("faultCableUnplugged")->click();
  EXPECT_FALSE(Child<QCheckBox>("faultProgrammerOff")->isChecked());
  EXPECT_EQ(box().faults().no_answer, std::uint8_t{0x00});
}

TEST_F(SimulatorWindowTest, TheCableSwitchesSetEachLineAndTheSocketFaultsWithTheirKeys) {
  OpenWindow();
  auto* line = Child<QComboBox>("cableLine");
  auto* state = Child<QComboBox>("cableState");
  ASSERT_TRUE(line && state);
  EXPECT_EQ(line->count(), 17);  // 8 data, 4 read-back, answer, request, 3 register lines
  const auto key = [](const char* name) {
    char value[32];
    win::GetPrivateProfileStringA("Faults", name, "", value, sizeof value, sim::kSimConfigFile);
    return std::string(value);
  };
  struct Case {
    int line;
    int state;  // 1 open, 2 stuck at 0, 3 stuck at 1
    const char* key;
    const char* value;
    sim::CableLineFaults sim::Faults::*port;
    sim::CableLineFaults lines;
  };
  const Case cases[] = {
      {3, 2, "CableDataStuckLow", "0x08", &sim::Faults::cable_data, {.stuck_low = 0x08}},
      {11, 1, "CableStatusOpen", "0x20", &sim::Faults::cable_status, {.open = 0x20}},
      {12, 3, "CableStatusStuckHigh", "0x80", &sim::Faults::cable_status, {.stuck_high = 0x80}},
      {13, 1, "CableControlOpen", "0x01", &sim::Faults::cable_control, {.open = 0x01}},
      {16, 2, "CableControlStuckLow", "0x08", &sim::Faults::cable_control, {.stuck_low = 0x08}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    line->setCurrentIndex(c.line);
    EXPECT_EQ(state->currentIndex(), 0);
    state->setCurrentIndex(c.state);
    EXPECT_EQ(box().faults().*c.port, c.lines);
    EXPECT_EQ(key(c.key), c.value);
    EXPECT_EQ(sim::LoadSimConfig(sim::kSimConfigFile).faults, box().faults());
    // Another line and back: the switch shows each line's own state.
    line->setCurrentIndex(c.line == 0 ? 1 : 0);
    EXPECT_EQ(state->currentIndex(), 0);
    line->setCurrentIndex(c.line);
    EXPECT_EQ(state->currentIndex(), c.state);
    EXPECT_NE(Child<QLabel>("cableSummary")->text().indexOf(QStringLiteral("Defekt: ")), -1);
    state->setCurrentIndex(0);
    EXPECT_EQ(box().faults(), sim::Faults{});
    EXPECT_EQ(key(c.key), "0");
  }

  // Two lines at once stay two faults.
  line->setCurrentIndex(12);
  state->setCurrentIndex(1);
  line->setCurrentIndex(5);
  state->setCurrentIndex(3);
  EXPECT_EQ(box().faults().cable_status.open, 0x80);
  EXPECT_EQ(box().faults().cable_data.stuck_high, 0x20);
  EXPECT_EQ(Child<QLabel>("cableSummary")->text(), QStringLiteral("Defekt: D5 fest 1, Busy offen"));
  // Switched off from the box's side, the switches follow at the next repaint.
  box().SetFaults({});
  window_->RepaintNow();
  EXPECT_EQ(state->currentIndex(), 0);
  EXPECT_EQ(Child<QLabel>("cableSummary")->text(), QStringLiteral("Alle Leitungen in Ordnung"));

  Child<QCheckBox>("faultBridge")->click();
  EXPECT_EQ(box().faults().data_bridge, (std::pair<std::uint8_t, std::uint8_t>{3, 4}));
  EXPECT_EQ(key("DataBridge"), "3,4");
  Child<QCheckBox>("faultBridge")->click();

  Child<QDoubleSpinBox>("intermittentPercent")->setValue(20);
  Child<QSpinBox>("intermittentSeed")->setValue(42);
  Child<QCheckBox>("faultIntermittent")->click();
  EXPECT_EQ(box().faults().data_intermittent, (sim::Intermittent{3, 200'000, 42}));
  EXPECT_EQ(key("DataIntermittent"), "3,20,42");
  Child<QSpinBox>("intermittentLine")->setValue(6);
  EXPECT_EQ(key("DataIntermittent"), "6,20,42");
  Child<QCheckBox>("faultIntermittent")->click();
  EXPECT_EQ(box().faults(), sim::Faults{});
}

TEST_F(SimulatorWindowTest, TheCableSwitchesShowTheCableFaultsTheBoxStartedWith) {
  sim::Faults f;
  f.cable_status.stuck_low = 0x20;
  f.data_intermittent = sim::Intermittent{2, 25, 1'234'567'890'123};  // finer than the switch
  OpenWindow(f);
  auto* line = Child<QComboBox>("cableLine");
  line->setCurrentIndex(11);
  EXPECT_EQ(Child<QComboBox>("cableState")->currentIndex(), 2);
  EXPECT_TRUE(Child<QCheckBox>("faultIntermittent")->isChecked());
  EXPECT_EQ(Child<QSpinBox>("intermittentLine")->value(), 2);
  // Another switch moved: the rate and seed from the file stay as they were.
  Child<QCheckBox>("faultBridge")->click();
  EXPECT_EQ(box().faults().data_intermittent, f.data_intermittent);
  EXPECT_EQ(box().faults().cable_status, f.cable_status);
}

TEST_F(SimulatorWindowTest, TheSwitchesShowTheFaultsTheBoxStartedWith) {
  sim::Faults f;
  f.data_stuck_low = 0x04;
  f.no_answer = 0xFF;
  f.slow_pic_ns = 250'000;
  OpenWindow(f);
  EXPECT_TRUE(Child<QCheckBox>("stuckLowD2")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>("stuckLowD0")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>("faultProgrammerOff")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>("faultSlowPic")->isChecked());
  EXPECT_EQ(Child<QSpinBox>("slowPicUs")->value(), 250);
}

TEST_F(SimulatorWindowTest, TheCloseBoxPutsTheWindowAsideAndItsPlaceIsKept) {
  WriteFile(sim::kSimConfigFile, kSettings);
  OpenWindow();
  window_->close();
  EXPECT_TRUE(window_->isMinimized());
  // Still watching the box.
  Click(kA0Box);
  window_->RepaintNow();
  EXPECT_EQ(window_->model().LitPins(), std::vector<int>{12});

  window_->showNormal();
  window_->move(120, 90);
  window_.reset();
  EXPECT_EQ(FileText(sim::kSimConfigFile),
            "[Simulator]\r\n"
            "; 1 keeps wall-clock pace, 0 runs instantly\r\n"
            "Realtime=0\r\n"
            "Trace=\r\n"
            "ViewX=120\r\n"
            "ViewY=90\r\n"
            "\r\n"
            "[Faults]\r\n"
            "NoAnswer=off\r\n"
            "PicNeverIdle=0\r\n"
            "DataStuckLow=0\r\n"
            "DataStuckHigh=0\r\n");
  window_ = std::make_unique<SimulatorWindow>(box(), sim::kSimConfigFile);
  window_->ShowBeside(*panel_->widget());
  EXPECT_EQ(window_->pos(), QPoint(120, 90));
}

// A click queued as a display delivers it (input that a modal window keeps from the windows it
// blocks), and the events that follow it handled.
void QueueClickAndPump(QWidget* widget) {
  QueueClick(widget);
  QApplication::processEvents();
}

TEST_F(SimulatorWindowTest, TheSwitchesTakeClicksWhileThePanelOrItsMessageBoxIsModal) {
  OpenWindow();
  // The panel as the program runs it: application modal.
  QWidget* panel = panel_->widget();
  panel->hide();
  panel->setWindowModality(Qt::ApplicationModal);
  panel->show();
  QApplication::processEvents();

  // A window of the program that does nothing about it is blocked: the clicks would be lost.
  QWidget plain;
  QCheckBox plain_box(QStringLiteral("x"), &plain);
  plain.show();
  QApplication::processEvents();
  QueueClickAndPump(&plain_box);
  ASSERT_FALSE(plain_box.isChecked()) << "the modal panel did not block a window: no test";

  QueueClickAndPump(Child<QCheckBox>("stuckLowD0"));
  EXPECT_EQ(box().faults().data_stuck_low, 0x01);

  // A message box over the panel, as the time-out message is.
  QMessageBox message(QMessageBox::Information, QStringLiteral("quandelscope-sim"),
                      QStringLiteral("Timeout"), QMessageBox::Ok, panel);
  message.setWindowModality(Qt::ApplicationModal);
  message.show();
  QApplication::processEvents();
  QueueClickAndPump(Child<QCheckBox>("stuckLowD0"));
  EXPECT_EQ(box().faults().data_stuck_low, 0x00);
  message.hide();
  QApplication::processEvents();
  QueueClickAndPump(Child<QCheckBox>("faultProgrammerOff"));
  EXPECT_EQ(box().faults().no_answer, std::uint8_t{0xFF});
}

TEST_F(SimulatorWindowTest, GoesWhenThePanelGoes) {
  OpenWindow();
  panel_->DestroyWindow();
  EXPECT_FALSE(window_->isVisible());
}

// ---- The chart, the pulses and the panel's state ----

const std::vector<simview::ChartStep> kFlatLow{{simview::kChartSpanNs, false}};

// In real time the chart runs with the wall clock (here the test's): once a run has ended, it
// scrolls its edges off by itself, with no transfer to move it. The widths of the last CE and
// OE low pulses are the current test's: cleared when the next one starts, kept after it ends.
TEST_F(SimulatorWindowTest, InRealTimeTheChartRunsWithTheClockAndThePulsesAreTheTestsOwn) {
  OpenWindow();
  box().SetRealtime(true);
  box().SetMemoryTrace(false);
  SimulatorWindow::Clock::time_point now = SimulatorWindow::Clock::now();
  window_->SetClockForTest([&] { return now; });
  window_->RepaintNow();
  EXPECT_EQ(window_->model().Trace(reg::kCE), kFlatLow);
  EXPECT_EQ(window_->model().last_ce_low_ns, std::nullopt);

  CancelAtPump(1);
  Click(panel_id::kCeFast);  // 1000 cycles, 170 ms
  window_->RepaintNow();
  EXPECT_GT(window_->model().Trace(reg::kCE).size(), 100u);
  EXPECT_EQ(window_->model().last_ce_low_ns, 85'000u);
  EXPECT_EQ(window_->model().last_oe_low_ns, std::nullopt);

  // A second later on the wall clock the box has not moved; the chart has.
  const std::uint64_t box_now = box().NowNs();
  now += std::chrono::seconds(1);
  EXPECT_TRUE(WindowShows([](const SimViewModel& m) { return m.Trace(reg::kCE) == kFlatLow; }));
  EXPECT_EQ(box().NowNs(), box_now);
  EXPECT_GE(window_->model().chart_now_ns, box_now + 800'000'000);
  EXPECT_EQ(window_->model().last_ce_low_ns, 85'000u);

  // "OE Fast": at its first transfer nothing of "CE Fast" is shown any more.
  std::optional<SimViewModel> at_start;
  {
    ObserverBetween between(box(), [&] {
      if (at_start) return;
      window_->RepaintNow();
      at_start = window_->model();
    });
    CancelAtPump(1);
    Click(panel_id::kOeFast);
  }
  ASSERT_TRUE(at_start);
  EXPECT_EQ(at_start->last_ce_low_ns, std::nullopt);
  EXPECT_EQ(at_start->last_oe_low_ns, std::nullopt);
  window_->RepaintNow();
  EXPECT_EQ(window_->model().last_oe_low_ns, 85'000u);
  EXPECT_EQ(window_->model().last_ce_low_ns, std::nullopt);

  // "CE 1ms" after it: CE has been low since "CE Fast" ended, through all of "OE Fast"; that
  // is no pulse of this test. Its own pulses are 23 transfers long.
  CancelAtPump(1);
  Click(panel_id::kCe1ms);
  window_->RepaintNow();
  EXPECT_EQ(window_->model().last_ce_low_ns, 23 * 85'000u);
  EXPECT_EQ(simview::PulseWidthText(window_->model().last_ce_low_ns), "1.96 ms");
  EXPECT_EQ(window_->model().last_oe_low_ns, std::nullopt);
}

// The box tells the window of register 4 only when it changes: a window opened while CE is
// high draws it high from its start, and its fall as an edge.
TEST_F(SimulatorWindowTest, TheChartStartsWithTheStrobeLinesAsTheyStandWhenItOpens) {
  Open();
  Click(panel_id::kSocketCe);
  ASSERT_NE(box().Output(reg::kStrobeDac) & reg::kCE, 0);
  window_ = std::make_unique<SimulatorWindow>(box(), sim::kSimConfigFile);
  window_->ShowBeside(*panel_->widget());
  window_->RepaintNow();
  EXPECT_TRUE(window_->model().Trace(reg::kCE).back().high);

  Click(panel_id::kSocketCe);
  ASSERT_EQ(box().Output(reg::kStrobeDac) & reg::kCE, 0);
  window_->RepaintNow();
  const std::vector<simview::ChartStep> ce = window_->model().Trace(reg::kCE);
  ASSERT_GE(ce.size(), 2u);
  EXPECT_TRUE(ce[ce.size() - 2].high);
  EXPECT_FALSE(ce.back().high);
}

// After an instant run the window shows its last transfer, although the box told it nothing
// of the clock during the run.
TEST_F(SimulatorWindowTest, AfterAnInstantRunItShowsTheLastTransfer) {
  OpenWindow();
  box().SetMemoryTrace(false);
  Click(panel_id::kKabeltest);
  const std::uint64_t transfers = box().CompletedTransfers();
  EXPECT_TRUE(WindowShows([&](const SimViewModel& m) {
    return !m.transfers.empty() && m.now_ns == box().NowNs() && m.transfers[0].reg == reg::kData &&
           m.transfers[0].value == 0;
  }));
  EXPECT_EQ(box().CompletedTransfers(), transfers);
}

// A link that waits for a programmer that never answers makes no transfer; the window's clock
// moves all the same, and the window repaints within its 30 a second of the (test's) clock.
TEST_F(SimulatorWindowTest, ALinkWaitingOnASilentPicStillMovesTheWindow) {
  OpenWindow();
  box().SetMemoryTrace(false);
  Child<QCheckBox>("faultProgrammerOff")->click();
  // Every look at the clock finds 10 ms gone: a repaint is due at every seventh.
  SimulatorWindow::Clock::time_point now = SimulatorWindow::Clock::now();
  window_->SetClockForTest([&] { return now += std::chrono::milliseconds(10); });
  std::vector<SimViewModel> seen;
  window_->SetRepaintListener([&](const SimViewModel& m) { seen.push_back(m); });
  const std::uint64_t transfers = box().CompletedTransfers();
  Click(kA0Box);  // one transfer, a time-out of a second of virtual time
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_EQ(box().CompletedTransfers(), transfers);
  ASSERT_GE(seen.size(), 100u);
  for (std::size_t i = 1; i < seen.size(); ++i) {
    EXPECT_GT(seen[i].now_ns, seen[i - 1].now_ns) << i;
    EXPECT_GT(seen[i].chart_now_ns, seen[i - 1].chart_now_ns) << i;
  }
  EXPECT_GE(seen.back().now_ns - seen.front().now_ns, 900'000'000u);
}

// However fast the box goes, the window repaints at most 30 times a second of the wall clock
// in real time and 15 in instant mode (here the test's clock, 20 ms on at every look), and
// keeps doing so through a run.
TEST_F(SimulatorWindowTest, RepaintsAtMostThirtyTimesASecondThroughARun) {
  OpenWindow();
  box().SetMemoryTrace(false);
  for (const bool realtime : {false, true}) {
    SCOPED_TRACE(realtime ? "real time" : "instant");
    box().SetRealtime(realtime);
    SimulatorWindow::Clock::time_point now = SimulatorWindow::Clock::now();
    window_->SetClockForTest([&] { return now += std::chrono::milliseconds(20); });
    const SimulatorWindow::Clock::time_point start = now;
    const int before = window_->RepaintCount();
    CancelAtPump(1);
    Click(panel_id::kCeFast);  // 2000 transfers
    const double intervals =
        std::chrono::duration<double>(now - start) /
        std::chrono::duration<double>(realtime ? SimulatorWindow::kRepaintInterval
                                               : SimulatorWindow::kInstantRepaintInterval);
    const int repaints = window_->RepaintCount() - before;
    EXPECT_LE(repaints, intervals + 1);
    EXPECT_GE(repaints, 5);
  }
}

TEST_F(SimulatorWindowTest, GoesWithThePanelAndComesBackWithIt) {
  OpenWindow();
  QWidget* panel = panel_->widget();
  panel->showMinimized();
  QApplication::processEvents();
  EXPECT_TRUE(window_->isMinimized());
  panel->showNormal();
  QApplication::processEvents();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(window_->isMinimized());

  // Every other state of the panel leaves it where it is.
  for (const Qt::WindowState state : {Qt::WindowFullScreen, Qt::WindowMaximized}) {
    panel->setWindowState(state);
    QApplication::processEvents();
    EXPECT_TRUE(window_->isVisible() && !window_->isMinimized()) << state;
    panel->setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_TRUE(window_->isVisible() && !window_->isMinimized()) << state;
  }

  // Hidden and shown again by the program.
  panel->hide();
  EXPECT_FALSE(window_->isVisible());
  panel->show();
  QApplication::processEvents();
  EXPECT_TRUE(window_->isVisible());
  EXPECT_FALSE(window_->isMinimized());

  // Put aside by the user, it stays aside when the panel comes back.
  window_->close();
  ASSERT_TRUE(window_->isMinimized());
  panel->showMinimized();
  QApplication::processEvents();
  panel->showNormal();
  QApplication::processEvents();
  EXPECT_TRUE(window_->isMinimized());
}

}  // namespace
