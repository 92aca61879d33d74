// SPDX-License-Identifier: GPL-3.0-or-later
#include "simview/simulator_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/framework/app.h"
#include "platform/win/profile.h"
#include "sim/sim_config.h"
#include "simview/socket_picture.h"

namespace simview {
namespace {

constexpr char kPlaceSection[] = "Simulator";
constexpr char kPlaceX[] = "ViewX";
constexpr char kPlaceY[] = "ViewY";
// Gap between the panel's frame and the window's.
constexpr int kGap = 8;
// Width of the window's part that must be on the screen: the socket.
constexpr int kLeastVisibleWidth = 440;

std::optional<int> ReadInt(const char* section, const char* key, const std::string& file) {
  char text[32];
  win::GetPrivateProfileStringA(section, key, "", text, sizeof text, file.c_str());
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < -100000 || value > 100000) return std::nullopt;
  return static_cast<int>(value);
}

// The printer-port lines the link uses, as the cable switches name them: the signal, its pin
// on the PC's DB-25 plug, and the register bit that carries it.
struct CableLine {
  const char* text;
  sim::CableLineFaults sim::Faults::*port;
  std::uint8_t bit;
};
constexpr CableLine kCableLines[] = {
    {"D0 (Pin 2)", &sim::Faults::cable_data, 0x01},
    {"D1 (Pin 3)", &sim::Faults::cable_data, 0x02},
    {"D2 (Pin 4)", &sim::Faults::cable_data, 0x04},
    {"D3 (Pin 5)", &sim::Faults::cable_data, 0x08},
    {"D4 (Pin 6)", &sim::Faults::cable_data, 0x10},
    {"D5 (Pin 7)", &sim::Faults::cable_data, 0x20},
    {"D6 (Pin 8)", &sim::Faults::cable_data, 0x40},
    {"D7 (Pin 9)", &sim::Faults::cable_data, 0x80},
    {"nAck, liest D0/D4 (Pin 10)", &sim::Faults::cable_status, 0x40},
    {"nError, liest D1/D5 (Pin 15)", &sim::Faults::cable_status, 0x08},
    {"Select, liest D2/D6 (Pin 13)", &sim::Faults::cable_status, 0x10},
    {"PaperOut, liest D3/D7 (Pin 12)", &sim::Faults::cable_status, 0x20},
    {"Busy, Quittung (Pin 11)", &sim::Faults::cable_status, 0x80},
    {"nStrobe, Anforderung (Pin 1)", &sim::Faults::cable_control, 0x01},
    {"nAutoFeed, Register 2 (Pin 14)", &sim::Faults::cable_control, 0x02},
    {"nInit, Register 4 (Pin 16)", &sim::Faults::cable_control, 0x04},
    {"nSelectIn, Register 8 (Pin 17)", &sim::Faults::cable_control, 0x08},
};
// The states a line can be switched to, in the order of the state switch.
enum CableState { kLineSound, kLineOpen, kLineStuckLow, kLineStuckHigh };

CableState StateOf(const sim::CableLineFaults& f, std::uint8_t bit) {
  if (f.stuck_low & bit) return kLineStuckLow;
  if (f.stuck_high & bit) return kLineStuckHigh;
  if (f.open & bit) return kLineOpen;
  return kLineSound;
}

void SetState(sim::CableLineFaults& f, std::uint8_t bit, CableState state) {
  const auto clear = static_cast<std::uint8_t>(~bit);
  f.open &= clear;
  f.stuck_low &= clear;
  f.stuck_high &= clear;
  if (state == kLineOpen) f.open |= bit;
  if (state == kLineStuckLow) f.stuck_low |= bit;
  if (state == kLineStuckHigh) f.stuck_high |= bit;
}

// A byte as the settings file writes it: two upper-case hexadecimal digits after "0x".
class HexByteSpinBox final : public QSpinBox {
 public:
  explicit HexByteSpinBox(QWidget* parent) : QSpinBox(parent) {
    setRange(0, 255);
    setDisplayIntegerBase(16);
    setPrefix(QStringLiteral("0x"));
  }

 protected:
  QString textFromValue(int value) const override {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
  }
};

}  // namespace

QPoint PlaceBeside(const QRect& panel_frame, const QSize& frame, const QRect& room,
                   const std::optional<QPoint>& saved) {
  const int visible = std::min(frame.width(), kLeastVisibleWidth);
  QPoint place;
  if (saved) {
    place = *saved;
  } else if (panel_frame.right() + kGap + frame.width() <= room.right()) {
    place = QPoint(panel_frame.right() + 1 + kGap, panel_frame.top());
  } else if (panel_frame.left() - kGap - frame.width() >= room.left()) {
    place = QPoint(panel_frame.left() - kGap - frame.width(), panel_frame.top());
  } else if (panel_frame.right() + kGap + visible <= room.right()) {
    // A small screen: beside the panel all the same, the socket on the screen and the rest
    // beyond its edge, rather than over the panel's buttons.
    return QPoint(panel_frame.right() + 1 + kGap,
                  std::clamp(panel_frame.top(), room.top(),
                             std::max(room.top(), room.bottom() + 1 - frame.height())));
  } else {
    place = QPoint(room.right() + 1 - frame.width(), panel_frame.top());
  }
  // On the screen, at least with its socket, wherever the file says it was.
  place.setX(std::clamp(place.x(), room.left(), std::max(room.left(), room.right() + 1 - visible)));
  place.setY(
      std::clamp(place.y(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height())));
  return place;
}

SimulatorWindow::SimulatorWindow(sim::SimulatedProgrammer& box, std::string settings_file,
                                 Contents contents)
    : QWidget(nullptr, Qt::Window), box_(box), settings_file_(std::move(settings_file)) {
  setWindowTitle(QString::fromUtf8(kWindowTitle));
  setObjectName(QStringLiteral("simulatorWindow"));
  // It appears beside the panel without taking the keyboard from it: Enter and Escape stay
  // the panel's.
  setAttribute(Qt::WA_ShowWithoutActivating);
  if (contents == Contents::kNow) BuildContents();

  catch_up_.setSingleShot(true);
  catch_up_.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kRepaintInterval));
  QObject::connect(&catch_up_, &QTimer::timeout, this, [this] { CatchUp(); });

  const auto x = ReadInt(kPlaceSection, kPlaceX, settings_file_);
  const auto y = ReadInt(kPlaceSection, kPlaceY, settings_file_);
  if (x && y) saved_place_ = QPoint(*x, *y);

  StartWallClock();
  // The box tells of the strobe lines only when they change: the chart starts from where they
  // stand.
  history_.Strobes(box_.NowNs(), box_.Output(reg::kStrobeDac));
  model_ = BuildSimViewModel(box_, history_);
  box_.SetObserver(this);
}

SimulatorWindow::~SimulatorWindow() {
  if (box_.observer() == this) box_.SetObserver(nullptr);
  qApp->removeEventFilter(this);
  SavePlace();
}

void SimulatorWindow::BuildContents() {
  if (picture_) return;
  picture_ = new SocketPicture(this);
  picture_->SetModel(&model_);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(picture_, 0, Qt::AlignTop);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // The switches sit in the picture's free corner below the list of transfers: so the window
  // fits beside the panel on a laptop's screen of 1280 by 800.
  QWidget* switches = BuildFaultSwitches();
  switches->setParent(picture_);
  const QRect corner = SocketPicture::SwitchesArea();
  switches->setGeometry(corner.x(), corner.y(), corner.width(),
                        std::min(corner.height(), switches->sizeHint().height()));
  ShowFaults(box_.faults());
}

// ---- Inside the port operations ----

sim::SimObserver::Interest SimulatorWindow::Follows() const {
  // The chart's lines are register 4's; all else the window reads from the box when it
  // repaints.
  Interest interest;
  interest.outputs = 1u << reg::kStrobeDac;
  return interest;
}

void SimulatorWindow::OutputChanged(std::uint64_t time_ns, std::uint8_t reg, std::uint8_t output) {
  if (reg != reg::kStrobeDac) return;
  const std::uint8_t lines = output & kStrobeLines;
  if (lines == history_.lines()) return;
  // In real time an edge goes on the chart where the wall clock is, the box having perhaps
  // stood still since the last one (the program waited for the user).
  if (box_.realtime()) history_.CatchUpWithWallClock(time_ns, WallNs());
  history_.Strobes(time_ns, lines);
}

void SimulatorWindow::TransfersPassed(std::uint64_t) {
  Glance();
}

void SimulatorWindow::TimePassed(std::uint64_t) {
  // A link that makes transfers has its glances; this is for one that waits in vain (a PIC that
  // does not answer), whose clock runs on with nothing completed, and for the real-time chart.
  Glance();
}

void SimulatorWindow::Glance() {
  // Whatever happens after the last repaint is shown once the program waits for the user
  // again.
  if (!catch_up_.isActive()) catch_up_.start();
  RepaintIfDue();
}

bool SimulatorWindow::Stale() const {
  return dirty_ || box_.CompletedTransfers() != model_.transfer_count ||
         box_.NowNs() != model_.now_ns;
}

void SimulatorWindow::RepaintIfDue() {
  if (clock_() - last_repaint_ >= RepaintInterval()) RepaintNow();
}

void SimulatorWindow::CatchUp() {
  if (!Stale()) return;
  const Clock::duration since = clock_() - last_repaint_;
  if (since >= RepaintInterval()) {
    RepaintNow();
  } else {
    catch_up_.start(
        std::chrono::duration_cast<std::chrono::milliseconds>(RepaintInterval() - since) +
        std::chrono::milliseconds(1));
  }
}

void SimulatorWindow::RepaintNow() {
  // A repaint that makes the box move (it never should) must not paint inside itself.
  if (painting_) return;
  painting_ = true;
  last_repaint_ = clock_();
  dirty_ = false;
  // In real time the chart runs on with the wall clock, transfers or not.
  if (box_.realtime()) history_.CatchUpWithWallClock(box_.NowNs(), WallNs());
  SimViewModel next = BuildSimViewModel(box_, history_);
  // Before the window has its contents there is only the model to keep.
  const QRegion changes = !picture_        ? QRegion()
                          : whole_picture_ ? QRegion(picture_->rect())
                                           : SocketPicture::Changes(model_, next);
  model_ = std::move(next);
  if (picture_ && model_.faults != SwitchedFaults()) ShowFaults(model_.faults);
  if (picture_ && isVisible() && !isMinimized()) {
    whole_picture_ = false;
    if (!changes.isEmpty()) picture_->repaint(changes);
  }
  ++repaint_count_;
  painting_ = false;
  // Edges still on the chart scroll on and off it: another repaint follows.
  if (box_.realtime() && !model_.chart.edges.empty()) {
    dirty_ = true;
    if (!catch_up_.isActive()) catch_up_.start();
  }
  // Up to date with the box: the next transfer is news.
  box_.TellNextTransfer();
  if (repaint_listener_) repaint_listener_(model_);
}

std::uint64_t SimulatorWindow::WallNs() const {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_() - wall_origin_);
  return ns.count() > 0 ? static_cast<std::uint64_t>(ns.count()) : 0;
}

void SimulatorWindow::SetClockForTest(std::function<Clock::time_point()> clock) {
  clock_ = std::move(clock);
  StartWallClock();
}

void SimulatorWindow::StartWallClock() {
  wall_origin_ = clock_() - std::chrono::nanoseconds(history_.ChartTime(box_.NowNs()));
}

// ---- Fault switches ----

QWidget* SimulatorWindow::BuildFaultSwitches() {
  auto* group = new QGroupBox(QStringLiteral("Fehler einbauen"), this);
  auto* outer = new QVBoxLayout(group);
  outer->setContentsMargins(2, 0, 2, 2);
  // The box's faults on one page, the cable's on the other: both fit the corner.
  auto* pages = new QTabWidget(group);
  pages->setObjectName(QStringLiteral("faultPages"));
  pages->setDocumentMode(true);
  outer->addWidget(pages);
  auto* box_page = new QWidget(pages);
  auto* column = new QVBoxLayout(box_page);
  column->setContentsMargins(4, 2, 4, 2);
  column->setSpacing(4);
  const auto check = [&](const char* text, const char* name) {
    auto* box = new QCheckBox(QString::fromUtf8(text), box_page);
    box->setObjectName(QString::fromLatin1(name));
    QObject::connect(box, &QCheckBox::toggled, this, [this, box] { SwitchChanged(box); });
    return box;
  };
  const auto spin = [&](int low, int high, int value, const char* name) {
    auto* s = new QSpinBox(box_page);
    s->setRange(low, high);
    s->setValue(value);
    s->setObjectName(QString::fromLatin1(name));
    QObject::connect(s, &QSpinBox::valueChanged, this, [this] { SwitchChanged(nullptr); });
    return s;
  };

  programmer_off_ = check("Brenner aus (liest 0xFF)", "faultProgrammerOff");
  cable_unplugged_ = check("Kabel gezogen (liest 0x00)", "faultCableUnplugged");
  pic_never_idle_ = check("PIC nie bereit", "faultPicNeverIdle");
  lower_dead_ = check("Unterer 8255 defekt", "faultLower8255Dead");
  upper_dead_ = check("Oberer 8255 defekt", "faultUpper8255Dead");
  for (QCheckBox* box :
       {programmer_off_, cable_unplugged_, pic_never_idle_, lower_dead_, upper_dead_})
    column->addWidget(box);

  // The data lines side by side, a row for each level they can stick at.
  auto* lines = new QGridLayout;
  lines->setHorizontalSpacing(4);
  lines->setVerticalSpacing(2);
  lines->addWidget(new QLabel(QStringLiteral("fest 0"), box_page), 1, 0);
  lines->addWidget(new QLabel(QStringLiteral("fest 1"), box_page), 2, 0);
  for (int i = 0; i < 8; ++i) {
    lines->addWidget(new QLabel(QStringLiteral("D%1").arg(i), box_page), 0, i + 1,
                     Qt::AlignHCenter);
    const std::string low = "stuckLowD" + std::to_string(i);
    const std::string high = "stuckHighD" + std::to_string(i);
    stuck_low_[i] = check("", low.c_str());
    stuck_high_[i] = check("", high.c_str());
    stuck_low_[i]->setAccessibleName(QStringLiteral("D%1 fest auf 0").arg(i));
    stuck_high_[i]->setAccessibleName(QStringLiteral("D%1 fest auf 1").arg(i));
    lines->addWidget(stuck_low_[i], 1, i + 1, Qt::AlignHCenter);
    lines->addWidget(stuck_high_[i], 2, i + 1, Qt::AlignHCenter);
  }
  lines->setColumnStretch(9, 1);
  column->addLayout(lines);

  // A switch and its value on one line.
  const auto row = [&](QCheckBox* box, std::initializer_list<QWidget*> rest) {
    auto* line = new QHBoxLayout;
    line->setSpacing(3);
    line->addWidget(box);
    for (QWidget* w : rest) line->addWidget(w);
    line->addStretch();
    column->addLayout(line);
  };
  swap_ = check("Vertauscht: D", "faultSwap");
  swap_->setAccessibleName(QStringLiteral("Datenleitungen vertauscht"));
  swap_a_ = spin(0, 7, 0, "swapLineA");
  swap_b_ = spin(0, 7, 1, "swapLineB");
  row(swap_, {swap_a_, new QLabel(QStringLiteral("mit D"), box_page), swap_b_});

  slow_pic_ = check("Langsamer PIC:", "faultSlowPic");
  slow_pic_us_ = spin(1, 10'000'000, 500, "slowPicUs");
  slow_pic_us_->setSuffix(QStringLiteral(" µs"));
  row(slow_pic_, {slow_pic_us_});

  chip_ = check("Baustein im Sockel:", "faultChip");
  chip_byte_ = new HexByteSpinBox(box_page);
  chip_byte_->setValue(0xFF);
  chip_byte_->setObjectName(QStringLiteral("chipByte"));
  chip_byte_->setToolTip(QStringLiteral("Das Byte, das der Baustein liefert"));
  QObject::connect(chip_byte_, &QSpinBox::valueChanged, this, [this] { SwitchChanged(nullptr); });
  row(chip_, {chip_byte_});
  column->addStretch();
  pages->addTab(box_page, QStringLiteral("Brenner"));
  pages->addTab(BuildCableSwitches(pages), QStringLiteral("Kabel"));
  return group;
}

QWidget* SimulatorWindow::BuildCableSwitches(QWidget* parent) {
  auto* page = new QWidget(parent);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(4, 4, 4, 2);
  column->setSpacing(4);
  const auto named = [](QWidget* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  };
  const auto spin = [&](int low, int high, int value, const char* name) {
    auto* s = new QSpinBox(page);
    s->setRange(low, high);
    s->setValue(value);
    named(s, name);
    QObject::connect(s, &QSpinBox::valueChanged, this, [this] { SwitchChanged(nullptr); });
    return s;
  };
  const auto check = [&](const char* text, const char* name) {
    auto* box = new QCheckBox(QString::fromUtf8(text), page);
    named(box, name);
    QObject::connect(box, &QCheckBox::toggled, this, [this, box] { SwitchChanged(box); });
    return box;
  };
  const auto row = [&](std::initializer_list<QWidget*> widgets) {
    auto* line = new QHBoxLayout;
    line->setSpacing(3);
    for (QWidget* w : widgets) line->addWidget(w);
    line->addStretch();
    column->addLayout(line);
  };

  // One line of the printer-port cable at a time: which, and what is wrong with it.
  column->addWidget(new QLabel(QStringLiteral("Leitung am Druckerport:"), page));
  cable_line_ = new QComboBox(page);
  named(cable_line_, "cableLine");
  for (const CableLine& line : kCableLines) cable_line_->addItem(QString::fromUtf8(line.text));
  column->addWidget(cable_line_);
  cable_state_ = new QComboBox(page);
  named(cable_state_, "cableState");
  cable_state_->addItems({QStringLiteral("in Ordnung"), QStringLiteral("offen"),
                          QStringLiteral("fest 0"), QStringLiteral("fest 1")});
  column->addWidget(cable_state_);
  cable_summary_ = new QLabel(page);
  named(cable_summary_, "cableSummary");
  cable_summary_->setWordWrap(true);
  column->addWidget(cable_summary_);
  QObject::connect(cable_line_, &QComboBox::currentIndexChanged, this, [this] { ShowCableLine(); });
  QObject::connect(cable_state_, &QComboBox::currentIndexChanged, this,
                   [this] { SwitchChanged(nullptr); });

  // At the socket.
  bridge_ = check("Brücke: D", "faultBridge");
  bridge_->setAccessibleName(QStringLiteral("Datenleitungen verbunden"));
  bridge_a_ = spin(0, 7, 3, "bridgeLineA");
  bridge_b_ = spin(0, 7, 4, "bridgeLineB");
  row({bridge_, bridge_a_, new QLabel(QStringLiteral("mit D"), page), bridge_b_});

  intermittent_ = check("Wackelkontakt: D", "faultIntermittent");
  intermittent_line_ = spin(0, 7, 3, "intermittentLine");
  row({intermittent_, intermittent_line_});
  intermittent_percent_ = new QDoubleSpinBox(page);
  named(intermittent_percent_, "intermittentPercent");
  intermittent_percent_->setRange(0.01, 100.0);
  intermittent_percent_->setDecimals(2);
  intermittent_percent_->setValue(1.0);
  intermittent_percent_->setSuffix(QStringLiteral(" %"));
  QObject::connect(intermittent_percent_, &QDoubleSpinBox::valueChanged, this,
                   [this] { SwitchChanged(nullptr); });
  intermittent_seed_ = spin(0, 999'999'999, 1, "intermittentSeed");
  intermittent_seed_->setToolTip(QStringLiteral("Startwert: gleicher Wert, gleiche Fehler"));
  row({new QLabel(QStringLiteral("Rate"), page), intermittent_percent_,
       new QLabel(QStringLiteral("Startwert"), page), intermittent_seed_});
  column->addStretch();
  return page;
}

void SimulatorWindow::ShowCableLine() {
  const bool was_showing = showing_faults_;
  showing_faults_ = true;
  const CableLine& line = kCableLines[std::max(0, cable_line_->currentIndex())];
  cable_state_->setCurrentIndex(StateOf(shown_faults_.*line.port, line.bit));
  static const char* const kStateWords[] = {"", "offen", "fest 0", "fest 1"};
  QStringList faulty;
  for (const CableLine& l : kCableLines) {
    const CableState state = StateOf(shown_faults_.*l.port, l.bit);
    if (state == kLineSound) continue;
    // The signal's name alone: "Busy offen", "D3 fest 0".
    const QString text = QString::fromUtf8(l.text);
    faulty << text.left(text.indexOf(QLatin1Char(text.contains(QLatin1Char(',')) ? ',' : ' '))) +
                  QLatin1Char(' ') + QString::fromLatin1(kStateWords[state]);
  }
  cable_summary_->setText(faulty.isEmpty() ? QStringLiteral("Alle Leitungen in Ordnung")
                                           : QStringLiteral("Defekt: ") + faulty.join(", "));
  showing_faults_ = was_showing;
}

void SimulatorWindow::ShowFaults(const sim::Faults& f) {
  showing_faults_ = true;
  programmer_off_->setChecked(f.no_answer && *f.no_answer != 0x00);
  cable_unplugged_->setChecked(f.no_answer && *f.no_answer == 0x00);
  pic_never_idle_->setChecked(f.pic_never_idle);
  lower_dead_->setChecked(f.lower_8255_dead);
  upper_dead_->setChecked(f.upper_8255_dead);
  for (int i = 0; i < 8; ++i) {
    stuck_low_[i]->setChecked((f.data_stuck_low >> i & 1) != 0);
    stuck_high_[i]->setChecked((f.data_stuck_high >> i & 1) != 0);
  }
  swap_->setChecked(f.data_swap.has_value());
  if (f.data_swap) {
    swap_a_->setValue(f.data_swap->first);
    swap_b_->setValue(f.data_swap->second);
  }
  slow_pic_->setChecked(f.slow_pic_ns != 0);
  // The box counts in ns, the switch in whole µs: a file's odd ns stay as they are until the
  // switch is moved.
  if (f.slow_pic_ns != 0)
    slow_pic_us_->setValue(static_cast<int>(std::max<std::uint64_t>(1, f.slow_pic_ns / 1000)));
  chip_->setChecked(f.chip_in_socket.has_value());
  if (f.chip_in_socket) chip_byte_->setValue(*f.chip_in_socket);
  bridge_->setChecked(f.data_bridge.has_value());
  if (f.data_bridge) {
    bridge_a_->setValue(f.data_bridge->first);
    bridge_b_->setValue(f.data_bridge->second);
  }
  intermittent_->setChecked(f.data_intermittent.has_value());
  if (f.data_intermittent) {
    intermittent_line_->setValue(f.data_intermittent->line);
    intermittent_percent_->setValue(f.data_intermittent->rate_ppm / 10000.0);
    shown_percent_ = intermittent_percent_->value();
    intermittent_seed_->setValue(
        static_cast<int>(std::min<std::uint64_t>(f.data_intermittent->seed, 999'999'999)));
  }
  shown_faults_ = f;
  ShowCableLine();
  showing_faults_ = false;
}

sim::Faults SimulatorWindow::SwitchedFaults() const {
  sim::Faults f = shown_faults_;
  if (programmer_off_->isChecked())
    f.no_answer = (shown_faults_.no_answer && *shown_faults_.no_answer != 0x00)
                      ? *shown_faults_.no_answer
                      : std::uint8_t{0xFF};
  else if (cable_unplugged_->isChecked())
    f.no_answer = std::uint8_t{0x00};
  else
    f.no_answer.reset();
  f.pic_never_idle = pic_never_idle_->isChecked();
  f.lower_8255_dead = lower_dead_->isChecked();
  f.upper_8255_dead = upper_dead_->isChecked();
  f.data_stuck_low = 0;
  f.data_stuck_high = 0;
  for (int i = 0; i < 8; ++i) {
    if (stuck_low_[i]->isChecked()) f.data_stuck_low |= static_cast<std::uint8_t>(1u << i);
    if (stuck_high_[i]->isChecked()) f.data_stuck_high |= static_cast<std::uint8_t>(1u << i);
  }
  if (swap_->isChecked())
    f.data_swap = std::pair{static_cast<std::uint8_t>(swap_a_->value()),
                            static_cast<std::uint8_t>(swap_b_->value())};
  else
    f.data_swap.reset();
  if (!slow_pic_->isChecked())
    f.slow_pic_ns = 0;
  else if (f.slow_pic_ns / 1000 != static_cast<std::uint64_t>(slow_pic_us_->value()) ||
           shown_faults_.slow_pic_ns == 0)
    f.slow_pic_ns = static_cast<std::uint64_t>(slow_pic_us_->value()) * 1000;
  if (chip_->isChecked())
    f.chip_in_socket = static_cast<std::uint8_t>(chip_byte_->value());
  else
    f.chip_in_socket.reset();
  const CableLine& line = kCableLines[std::max(0, cable_line_->currentIndex())];
  SetState(f.*line.port, line.bit, static_cast<CableState>(cable_state_->currentIndex()));
  if (bridge_->isChecked())
    f.data_bridge = std::pair{static_cast<std::uint8_t>(bridge_a_->value()),
                              static_cast<std::uint8_t>(bridge_b_->value())};
  else
    f.data_bridge.reset();
  if (intermittent_->isChecked()) {
    sim::Intermittent flaky;
    flaky.line = static_cast<std::uint8_t>(intermittent_line_->value());
    flaky.rate_ppm = static_cast<std::uint32_t>(intermittent_percent_->value() * 10000.0 + 0.5);
    // The switch shows hundredths of a percent; a finer rate from the file stays as it is
    // until the switch is moved.
    if (shown_faults_.data_intermittent && intermittent_percent_->value() == shown_percent_)
      flaky.rate_ppm = shown_faults_.data_intermittent->rate_ppm;
    flaky.seed = static_cast<std::uint64_t>(intermittent_seed_->value());
    // A seed beyond the switch's reach, from the file, stays as it is.
    if (shown_faults_.data_intermittent && shown_faults_.data_intermittent->seed > 999'999'999 &&
        flaky.seed == 999'999'999)
      flaky.seed = shown_faults_.data_intermittent->seed;
    f.data_intermittent = flaky;
  } else {
    f.data_intermittent.reset();
  }
  return f;
}

void SimulatorWindow::SwitchChanged(QCheckBox* source) {
  if (showing_faults_) return;
  // The two ends of the cable are one switch each: off and unplugged exclude each other.
  if (source == programmer_off_ && programmer_off_->isChecked()) {
    const QSignalBlocker quiet(cable_unplugged_);
    cable_unplugged_->setChecked(false);
  } else if (source == cable_unplugged_ && cable_unplugged_->isChecked()) {
    const QSignalBlocker quiet(programmer_off_);
    programmer_off_->setChecked(false);
  }
  const sim::Faults before = box_.faults();
  const sim::Faults after = SwitchedFaults();
  if (after == before) return;
  // A swap of a line with itself is no fault the box can have: the switches go back.
  if (!box_.SetFaults(after)) {
    ShowFaults(before);
    return;
  }
  shown_faults_ = after;
  ShowCableLine();
  if (!sim::SaveFaultChanges(before, after, settings_file_.c_str())) {
    // The box has the fault; the file could not be told. Say so where the simulator reports
    // its file's troubles.
    std::fprintf(stderr, "%s: the faults cannot be written\n", settings_file_.c_str());
  }
  RepaintNow();
}

// ---- Placement, modality and the close box ----

void SimulatorWindow::FollowMainWindow() {
  qApp->installEventFilter(this);
}

bool SimulatorWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_) {
    FollowPanel(*event);
    return false;
  }
  if (event->type() == QEvent::EnabledChange && panel_ && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == panel_) {
    // The panel locks its controls for every run and unlocks them after it.
    const bool locked = !static_cast<QWidget*>(watched)->isEnabled();
    if (locked && !test_running_)
      history_.StartTest();
    else if (!locked && test_running_)
      history_.EndTest();
    test_running_ = locked;
    return false;
  }
  if (!panel_ && event->type() == QEvent::Show && watched->isWidgetType()) {
    const win::CWnd* main = win::AfxGetMainWnd();
    if (main && main->widget() == watched) {
      qApp->removeEventFilter(this);
      // Once the panel is on its way to the screen: a window manager deals with the windows in
      // the order they are shown, and the panel must not wait for this one.
      QMetaObject::invokeMethod(
          this,
          [this, panel = QPointer<QWidget>(static_cast<QWidget*>(watched))] {
            if (panel && panel->isVisible()) ShowBeside(*panel);
          },
          Qt::QueuedConnection);
    }
  }
  return false;
}

void SimulatorWindow::FollowPanel(const QEvent& event) {
  switch (event.type()) {
    case QEvent::Destroy:
      panel_ = nullptr;
      SavePlace();
      hide();
      break;
    case QEvent::Hide:
      // The window system's hides (a minimise, another desktop) leave the panel visible in
      // Qt's sense; only the program's own hide of the panel takes the window along.
      if (!event.spontaneous() && !panel_->isVisible()) {
        SavePlace();
        hidden_with_panel_ = isVisible();
        hide();
      }
      break;
    case QEvent::Show:
      if (hidden_with_panel_) {
        hidden_with_panel_ = false;
        show();
        RepaintNow();
      }
      ComeBackWithPanel();
      break;
    case QEvent::WindowStateChange:
      if (panel_->isMinimized())
        GoWithPanel();
      else
        ComeBackWithPanel();
      break;
    default:
      break;
  }
}

void SimulatorWindow::GoWithPanel() {
  if (!isVisible() || isMinimized()) return;
  gone_with_panel_ = true;
  Minimise();
}

void SimulatorWindow::ComeBackWithPanel() {
  if (!gone_with_panel_ || !panel_ || panel_->isMinimized() || !panel_->isVisible()) return;
  gone_with_panel_ = false;
  if (!isMinimized()) return;
  showNormal();
  // A window manager gives the keyboard to a window that comes back from its icon; it stays
  // the panel's, which the user brought back.
  panel_->activateWindow();
}

void SimulatorWindow::ShowBeside(QWidget& panel) {
  BuildContents();
  panel_ = &panel;
  panel.installEventFilter(this);
  // Every button the panel locks during a run tells the window when a test starts.
  for (QAbstractButton* control : panel.findChildren<QAbstractButton*>())
    if (control->isEnabled()) control->installEventFilter(this);
  adjustSize();
  QScreen* screen = panel.screen() ? panel.screen() : QGuiApplication::primaryScreen();
  const QPoint place = PlaceBeside(panel.frameGeometry(), frameGeometry().size(),
                                   screen->availableGeometry(), saved_place_);
  move(place);
  placed_ = true;
  show();
  RepaintNow();
}

bool SimulatorWindow::event(QEvent* event) {
  // A modal window (the panel, a message box of it) blocks input to every other window of the
  // program; the fault switches must stay in reach while it runs, so the window becomes its
  // transient. Minimised, it stays on its own: a window manager takes a transient down
  // together with the window it belongs to.
  if (event->type() == QEvent::WindowBlocked && !minimising_ && !isMinimized())
    QMetaObject::invokeMethod(
        this, [this] { FollowModalWindow(); }, Qt::QueuedConnection);
  return QWidget::event(event);
}

void SimulatorWindow::FollowModalWindow() {
  QWindow* own = windowHandle();
  if (!own || minimising_ || isMinimized()) return;
  QWindow* modal = QGuiApplication::modalWindow();
  if (modal && modal != own && own->transientParent() != modal) own->setTransientParent(modal);
}

void SimulatorWindow::closeEvent(QCloseEvent* event) {
  // The window lives as long as the panel: its close box puts it aside.
  event->ignore();
  Minimise();
}

void SimulatorWindow::Minimise() {
  minimising_ = true;
  if (QWindow* own = windowHandle()) own->setTransientParent(nullptr);
  showMinimized();
  minimising_ = false;
}

void SimulatorWindow::changeEvent(QEvent* event) {
  // Put aside by the user while the panel stays: it does not come back with the panel.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && !minimising_ && panel_ &&
      !panel_->isMinimized())
    gone_with_panel_ = false;
  if (event->type() == QEvent::WindowStateChange && !isMinimized()) {
    // Back from the task list: into the modal window's reach again, and up to date.
    QMetaObject::invokeMethod(
        this, [this] { FollowModalWindow(); }, Qt::QueuedConnection);
    dirty_ = true;
    whole_picture_ = true;
    catch_up_.start(0);
  }
  QWidget::changeEvent(event);
}

void SimulatorWindow::SavePlace() {
  if (!placed_) return;
  const QPoint place = pos();
  if (saved_place_ && *saved_place_ == place) return;
  const std::string x = std::to_string(place.x());
  const std::string y = std::to_string(place.y());
  if (win::WritePrivateProfileStringA(kPlaceSection, kPlaceX, x.c_str(), settings_file_.c_str()) &&
      win::WritePrivateProfileStringA(kPlaceSection, kPlaceY, y.c_str(), settings_file_.c_str()))
    saved_place_ = place;
}

}  // namespace simview
