#include "simview/simulator_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>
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
// Transfers between two looks at the clock.
constexpr unsigned kTransfersPerLook = 16;

std::optional<int> ReadInt(const char* section, const char* key, const std::string& file) {
  char text[32];
  win::GetPrivateProfileStringA(section, key, "", text, sizeof text, file.c_str());
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < -100000 || value > 100000) return std::nullopt;
  return static_cast<int>(value);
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

SimulatorWindow::SimulatorWindow(sim::SimulatedProgrammer& box, std::string settings_file)
    : QWidget(nullptr, Qt::Window), box_(box), settings_file_(std::move(settings_file)) {
  setWindowTitle(QString::fromUtf8(kWindowTitle));
  setObjectName(QStringLiteral("simulatorWindow"));
  // It appears beside the panel without taking the keyboard from it: Enter and Escape stay
  // the panel's.
  setAttribute(Qt::WA_ShowWithoutActivating);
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

  catch_up_.setSingleShot(true);
  catch_up_.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kRepaintInterval));
  QObject::connect(&catch_up_, &QTimer::timeout, this, [this] { CatchUp(); });

  const auto x = ReadInt(kPlaceSection, kPlaceX, settings_file_);
  const auto y = ReadInt(kPlaceSection, kPlaceY, settings_file_);
  if (x && y) saved_place_ = QPoint(*x, *y);

  model_ = BuildSimViewModel(box_, history_);
  box_.SetObserver(this);
}

SimulatorWindow::~SimulatorWindow() {
  if (box_.observer() == this) box_.SetObserver(nullptr);
  qApp->removeEventFilter(this);
  SavePlace();
}

// ---- Inside the port operations ----

void SimulatorWindow::TransferCompleted(std::uint64_t time_ns, std::uint8_t reg,
                                        std::uint8_t value) {
  // Only a transfer to register 4, or a mode word to its chip, can move the strobe lines.
  const bool strobes = reg == reg::kStrobeDac || reg == reg::kLower8255Control;
  history_.Transfer(time_ns, reg, value, strobes ? box_.Output(reg::kStrobeDac) : history_.lines());
  Changed();
  ++transfers_since_tick_;
  if (++transfers_since_look_ < kTransfersPerLook) return;
  transfers_since_look_ = 0;
  RepaintIfDue();
}

void SimulatorWindow::TimePassed(std::uint64_t) {
  // A link that makes transfers is looked after by them; this is for one that waits in vain
  // (a PIC that does not answer), whose clock runs on with nothing completed.
  if (transfers_since_tick_ != 0) {
    transfers_since_tick_ = 0;
    return;
  }
  Changed();
  RepaintIfDue();
}

void SimulatorWindow::RepaintIfDue() {
  if (clock_() - last_repaint_ >= kRepaintInterval) RepaintNow();
}

void SimulatorWindow::CatchUp() {
  if (!dirty_) return;
  const Clock::duration since = clock_() - last_repaint_;
  if (since >= kRepaintInterval) {
    RepaintNow();
  } else {
    catch_up_.start(
        std::chrono::duration_cast<std::chrono::milliseconds>(kRepaintInterval - since) +
        std::chrono::milliseconds(1));
  }
}

void SimulatorWindow::RepaintNow() {
  // A repaint that makes the box move (it never should) must not paint inside itself.
  if (painting_) return;
  painting_ = true;
  last_repaint_ = clock_();
  dirty_ = false;
  SimViewModel next = BuildSimViewModel(box_, history_);
  const QRegion changes =
      whole_picture_ ? QRegion(picture_->rect()) : SocketPicture::Changes(model_, next);
  model_ = std::move(next);
  if (model_.faults != SwitchedFaults()) ShowFaults(model_.faults);
  if (isVisible() && !isMinimized()) {
    whole_picture_ = false;
    if (!changes.isEmpty()) picture_->repaint(changes);
  }
  ++repaint_count_;
  painting_ = false;
  if (repaint_listener_) repaint_listener_(model_);
}

// ---- Fault switches ----

QWidget* SimulatorWindow::BuildFaultSwitches() {
  auto* group = new QGroupBox(QStringLiteral("Fehler einbauen"), this);
  auto* column = new QVBoxLayout(group);
  column->setContentsMargins(6, 2, 6, 4);
  column->setSpacing(4);
  const auto check = [&](const char* text, const char* name) {
    auto* box = new QCheckBox(QString::fromUtf8(text), group);
    box->setObjectName(QString::fromLatin1(name));
    QObject::connect(box, &QCheckBox::toggled, this, [this, box] { SwitchChanged(box); });
    return box;
  };
  const auto spin = [&](int low, int high, int value, const char* name) {
    auto* s = new QSpinBox(group);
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
  lines->addWidget(new QLabel(QStringLiteral("fest 0"), group), 1, 0);
  lines->addWidget(new QLabel(QStringLiteral("fest 1"), group), 2, 0);
  for (int i = 0; i < 8; ++i) {
    lines->addWidget(new QLabel(QStringLiteral("D%1").arg(i), group), 0, i + 1, Qt::AlignHCenter);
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
  row(swap_, {swap_a_, new QLabel(QStringLiteral("mit D"), group), swap_b_});

  slow_pic_ = check("Langsamer PIC:", "faultSlowPic");
  slow_pic_us_ = spin(1, 10'000'000, 500, "slowPicUs");
  slow_pic_us_->setSuffix(QStringLiteral(" µs"));
  row(slow_pic_, {slow_pic_us_});

  chip_ = check("Baustein im Sockel:", "faultChip");
  chip_byte_ = new HexByteSpinBox(group);
  chip_byte_->setValue(0xFF);
  chip_byte_->setObjectName(QStringLiteral("chipByte"));
  chip_byte_->setToolTip(QStringLiteral("Das Byte, das der Baustein liefert"));
  QObject::connect(chip_byte_, &QSpinBox::valueChanged, this, [this] { SwitchChanged(nullptr); });
  row(chip_, {chip_byte_});
  column->addStretch();
  return group;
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
  shown_faults_ = f;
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
  if (watched == panel_ && (event->type() == QEvent::Hide || event->type() == QEvent::Destroy)) {
    if (event->type() == QEvent::Destroy) panel_ = nullptr;
    SavePlace();
    hide();
    return false;
  }
  if (!panel_ && event->type() == QEvent::Show && watched->isWidgetType()) {
    const win::CWnd* main = win::AfxGetMainWnd();
    if (main && main->widget() == watched) {
      qApp->removeEventFilter(this);
      ShowBeside(*static_cast<QWidget*>(watched));
    }
  }
  return false;
}

void SimulatorWindow::ShowBeside(QWidget& panel) {
  panel_ = &panel;
  panel.installEventFilter(this);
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
