// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QWindow>
#include <algorithm>

#include "platform/framework/app.h"
#include "platform/framework/data_exchange.h"
#include "platform/framework/dialog_font.h"
#include "platform/framework/dialog_window.h"
#include "platform/framework/icon.h"
#include "platform/framework/modal_loop.h"
#include "platform/framework/progress_bar.h"
#include "platform/framework/push_button.h"
#include "platform/framework/window_frame.h"
#include "platform/win/message_box.h"
#include "platform/win/window_registry.h"

namespace win {
namespace {

constexpr std::uint32_t kStaticTypeMask = 0x001Fu;
constexpr std::uint32_t SS_CENTER = 0x0001u;
constexpr std::uint32_t SS_RIGHT = 0x0002u;
constexpr std::uint32_t kComboTypeMask = 0x0003u;
constexpr std::uint32_t CBS_DROPDOWNLIST = 0x0003u;
// The selection field of a drop-down combo box is as high as an edit field of the dialog font:
// the font height and the field's frame and margins.
constexpr int kComboFieldExtraPx = 8;

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Qt's window flags for a template. Only a window with an owner is a dialog to the window
// manager, and with it transient for its owner: Qt makes every dialog without one transient for
// the whole program.
Qt::WindowFlags WindowFlagsOf(const DialogTemplate& t, bool owned) {
  Qt::WindowFlags flags = owned && !(t.ex_style & WS_EX_APPWINDOW) ? Qt::Dialog : Qt::Window;
  // The template alone says what the frame holds.
  flags |= Qt::CustomizeWindowHint;
  if (t.ex_style & WS_EX_NOACTIVATE) flags |= Qt::WindowDoesNotAcceptFocus;
  if ((t.style & WS_CAPTION) == WS_CAPTION) {
    flags |= Qt::WindowTitleHint;
    if (t.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    if (t.style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  }
  return flags;
}

// What the frame of a template's window holds: a caption bar with its buttons when the style
// has one; a frame line with a dialog frame or a border; a sizing border only with WS_THICKFRAME.
WindowDecorations DecorationsOf(const DialogTemplate& t) {
  WindowDecorations d;
  d.title = (t.style & WS_CAPTION) == WS_CAPTION;
  d.border = d.title || (t.style & (DS_MODALFRAME | WS_BORDER | WS_THICKFRAME)) != 0;
  d.system_menu = d.title && (t.style & WS_SYSMENU);
  d.close = d.system_menu;
  d.minimize = d.title && (t.style & WS_MINIMIZEBOX);
  d.maximize = d.title && (t.style & WS_MAXIMIZEBOX);
  d.sizing = (t.style & WS_THICKFRAME) != 0;
  return d;
}

bool HasTabStops(const DialogTemplate& t) {
  return std::any_of(t.controls.begin(), t.controls.end(),
                     [](const ControlTemplate& c) { return (c.style & WS_TABSTOP) != 0; });
}

QWidget* CreateButton(const ControlTemplate& c, QWidget* parent) {
  switch (c.style & BS_TYPEMASK) {
    case BS_AUTOCHECKBOX: {
      auto* box = new QCheckBox(ToQString(c.text), parent);
      // Text left of the box: the box sits at the control's right edge.
      if (c.style & BS_LEFTTEXT) box->setLayoutDirection(Qt::RightToLeft);
      return box;
    }
    case BS_GROUPBOX: {
      auto* group = new QGroupBox(ToQString(c.text), parent);
      // A group box is only a frame: clicks go to the controls inside it.
      group->setAttribute(Qt::WA_TransparentForMouseEvents);
      return group;
    }
    default: {
      auto* button = new PushButton(ToQString(c.text), parent);
      button->setAutoDefault(true);
      if ((c.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
        button->setDefault(true);
        button->setProperty(kTemplateDefaultProperty, true);
      }
      return button;
    }
  }
}

QWidget* CreateStatic(const ControlTemplate& c, QWidget* parent, QRect& geometry) {
  auto* label = new QLabel(parent);
  if (c.style & WS_BORDER) {
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
  }
  if ((c.style & kStaticTypeMask) == SS_BITMAP) {
    const QPixmap picture = LoadResourceBitmap(c.image);
    label->setPixmap(picture);
    if (c.style & SS_CENTERIMAGE) {
      label->setAlignment(Qt::AlignCenter);
    } else {
      // A picture control without centring takes the size of its bitmap.
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      if (!picture.isNull()) geometry.setSize(picture.size());
    }
    return label;
  }
  label->setText(ToQString(c.text));
  label->setTextFormat(Qt::PlainText);
  Qt::Alignment alignment = Qt::AlignLeft;
  if ((c.style & kStaticTypeMask) == SS_CENTER) alignment = Qt::AlignHCenter;
  if ((c.style & kStaticTypeMask) == SS_RIGHT) alignment = Qt::AlignRight;
  label->setAlignment(alignment | Qt::AlignTop);
  // The stand-in font runs a little wider than the original for some words: a left-aligned
  // text grows to the right rather than losing its last letters.
  if (alignment == Qt::AlignLeft)
    geometry.setWidth(std::max(geometry.width(), label->sizeHint().width()));
  return label;
}

QWidget* CreateComboBox(const ControlTemplate& c, const DialogTemplate& t, DialogBaseUnits units,
                        QWidget* parent, QRect& geometry) {
  auto* combo = new QComboBox(parent);
  combo->setEditable((c.style & kComboTypeMask) != CBS_DROPDOWNLIST);
  // What the user types stays in the field; the list holds the initialisation data only.
  combo->setInsertPolicy(QComboBox::NoInsert);
  for (const DialogInitString& entry : t.init_strings)
    if (entry.control == c.id) combo->addItem(ToQString(entry.text));
  combo->setCurrentIndex(-1);
  // The template's height is that of the dropped-down list; the closed box is one field high.
  const int field_height = units.height + kComboFieldExtraPx;
  const int list_height = std::max(0, geometry.height() - field_height);
  combo->setMaxVisibleItems(std::max(1, list_height / std::max(1, units.height)));
  geometry.setHeight(field_height);
  return combo;
}

QWidget* CreateControl(const ControlTemplate& c, const DialogTemplate& t, DialogBaseUnits units,
                       QWidget* parent, QRect& geometry) {
  switch (c.kind) {
    case ControlKind::kButton:
      return CreateButton(c, parent);
    case ControlKind::kStatic:
      return CreateStatic(c, parent, geometry);
    case ControlKind::kEdit: {
      auto* edit = new QLineEdit(parent);
      edit->setFrame((c.style & WS_BORDER) != 0);
      edit->setText(ToQString(c.text));
      return edit;
    }
    case ControlKind::kComboBox:
      return CreateComboBox(c, t, units, parent, geometry);
    case ControlKind::kProgressBar:
      return new ProgressBar(parent);
  }
  return new QWidget(parent);
}

bool TakesFocus(const ControlTemplate& c) {
  if (c.kind == ControlKind::kStatic || c.kind == ControlKind::kProgressBar) return false;
  return !(c.kind == ControlKind::kButton && (c.style & BS_TYPEMASK) == BS_GROUPBOX);
}

}  // namespace

CDialog::CDialog(int template_id, CWnd* parent)
    : template_(FindDialogTemplate(template_id)), parent_(parent) {
  AnticipateMainWindowFrame();
}

CDialog::CDialog(const DialogTemplate& dialog_template, CWnd* parent)
    : template_(&dialog_template), parent_(parent) {
  AnticipateMainWindowFrame();
}

void CDialog::AnticipateMainWindowFrame() const {
  // A captioned dialog made while the program has no main window yet is the main window to be:
  // the first window of the program to need its frame, which the window manager is asked for
  // now, while the rest of the start goes on, rather than when the window is made.
  if (!template_ || parent_ || AfxGetMainWnd() || !QCoreApplication::instance()) return;
  if ((template_->style & WS_CAPTION) != WS_CAPTION) return;
  AnticipateFrame(DecorationsOf(*template_), /*dialog=*/false);
}

CDialog::~CDialog() {
  keep_window_ = false;
  DestroyWindow();
  // Widgets go while the application does; a kept window that outlived it is left alone.
  if (QCoreApplication::instance()) delete kept_window_.data();
}

DialogBaseUnits CDialog::base_units() const {
  if (!template_) return kClassicDialogBaseUnits;
  return TemplateBaseUnits(template_->font_face, template_->font_points);
}

QWidget* CDialog::ControlWidget(int control_id) const {
  if (!window_ || control_id == IDC_STATIC) return nullptr;
  if (const auto known = controls_.find(control_id); known != controls_.end()) {
    QWidget* control = known->second.data();
    if (control && control->parent() == window_ && ControlIdOf(control) == control_id)
      return control;
  }
  for (QWidget* child : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (ControlIdOf(child) == control_id) return child;
  return nullptr;
}

bool CDialog::SetControlTip(int control_id, const std::string& tip) {
  QWidget* control = ControlWidget(control_id);
  if (!control) return false;
  control->setToolTip(QString::fromStdString(tip));
  return true;
}

bool CDialog::CreateDialogWindow(bool modal) {
  if (window_ || !template_) return false;
  const DialogTemplate& t = *template_;
  modal_ = modal;
  end_requested_ = false;
  modal_result_ = -1;

  // A dialog without a parent of its own, modal or modeless, is owned by the application's
  // main window, as the framework gives it: it stays above that window and goes with it.
  QWidget* owner = parent_ ? parent_->widget() : nullptr;
  if (!owner && AfxGetMainWnd() != this && AfxGetMainWnd()) owner = AfxGetMainWnd()->widget();
  if (!modal && ReviveKeptWindow(owner)) {
    OnInitDialog();
    return window_ != nullptr;
  }
  owned_ = owner != nullptr;
  window_owner_ = owner;
  window_template_ = template_;

  window_ = new DialogWindow(*this, modal, nullptr, WindowFlagsOf(t, owned_));
  widget_ = window_;
  const DialogBaseUnits units = base_units();
  window_->setFont(DialogFont(t.font_face, t.font_points));
  const PixelRect frame = DialogRectToPixels(t.x, t.y, t.cx, t.cy, units);
  window_->setFixedSize(frame.width, frame.height);
  window_->setWindowTitle(ToQString(t.caption));
  if (t.ex_style & WS_EX_NOACTIVATE) window_->setAttribute(Qt::WA_ShowWithoutActivating);
  // Modal for its owner; a window without one (the main panel) is modal to nothing else, and
  // is not marked so to the window manager.
  if (modal && owned_) window_->setWindowModality(Qt::ApplicationModal);
  // A template that gives no control a tab stop would leave the keyboard nothing to reach:
  // then every control that takes the focus is on the Tab round, in template order.
  const bool tab_stops = HasTabStops(t);

  for (const ControlTemplate& c : t.controls) {
    const PixelRect r = DialogRectToPixels(c.x, c.y, c.cx, c.cy, units);
    QRect geometry(r.x, r.y, r.width, r.height);
    QWidget* control = CreateControl(c, t, units, window_, geometry);
    control->setGeometry(geometry);
    control->setProperty(kControlIdProperty, c.id);
    if (c.id != IDC_STATIC) control->setObjectName(QStringLiteral("control%1").arg(c.id));
    control->setEnabled(!(c.style & WS_DISABLED));
    control->setFocusPolicy(!TakesFocus(c)                         ? Qt::NoFocus
                            : (c.style & WS_TABSTOP) || !tab_stops ? Qt::StrongFocus
                                                                   : Qt::ClickFocus);
    control->setVisible((c.style & WS_VISIBLE) != 0);
    if (auto* button = qobject_cast<QAbstractButton*>(control); button && c.id != IDC_STATIC) {
      DialogWindow* window = window_;
      const int id = c.id;
      QObject::connect(button, &QAbstractButton::clicked, window, [window, id] {
        if (CDialog* dialog = window->owner())
          dialog->SendMessageA(WM_COMMAND, static_cast<WPARAM>(static_cast<std::uint16_t>(id)));
      });
    }
  }
  // Group boxes lie under the controls they frame.
  for (QGroupBox* group : window_->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly))
    group->lower();
  controls_.clear();
  for (QWidget* child : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (const int id = ControlIdOf(child); id != IDC_STATIC) controls_.emplace(id, child);
  // Such a template names no control to start with: the dialog itself has the focus until the
  // first Tab, so Enter keeps its meaning (the OK command) rather than clicking a button that
  // happens to come first.
  if (!tab_stops) window_->setFocus(Qt::OtherFocusReason);

  // The window exists from here on: with its frame, its title in the registry and, as windows
  // are told at creation, its size and position.
  window_->winId();
  RequestDecorations(*window_, DecorationsOf(t));
  if (owner && owner->windowHandle() && window_->windowHandle())
    window_->windowHandle()->setTransientParent(owner->windowHandle());
  PlaceAndAnnounce(owner, frame);

  OnInitDialog();
  return window_ != nullptr;
}

bool CDialog::ReviveKeptWindow(QWidget* owner) {
  auto* kept = static_cast<DialogWindow*>(kept_window_.data());
  if (!kept) return false;
  kept_window_ = nullptr;
  // Made for another owner (the panel's window was made anew) or from another template: its
  // transient relation, flags or controls would be wrong, so it goes and a new one is made.
  if (window_owner_.data() != owner || (owner != nullptr) != owned_ ||
      window_template_ != template_) {
    delete kept;
    return false;
  }
  const DialogTemplate& t = *template_;
  window_ = kept;
  widget_ = kept;
  kept->Attach(*this);
  kept->setWindowTitle(ToQString(t.caption));
  for (QWidget* child : kept->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (const int id = ControlIdOf(child); id != IDC_STATIC) controls_.emplace(id, child);
  // Placed as a new window is, from the owner's client area; the X window, its frame request
  // and its transient relation are still there from the window's first life.
  PlaceAndAnnounce(owner, DialogRectToPixels(t.x, t.y, t.cx, t.cy, base_units()));
  return true;
}

void CDialog::PlaceAndAnnounce(QWidget* owner, const PixelRect& frame) {
  // A template's position is counted from the owner's client area, so a dialog opened from the
  // panel comes up over the panel; a window without owner counts from the screen's corner.
  QPoint origin(0, 0);
  if (auto* owner_window = dynamic_cast<DialogWindow*>(owner))
    origin = owner_window->ClientOrigin();
  else if (owner)
    origin = owner->mapToGlobal(QPoint(0, 0));
  window_->PlaceOuterCorner(QPoint(origin.x() + frame.x, origin.y() + frame.y));
  PublishWindowTitle(this, std::string(template_->caption));
  window_->NotifySize(true);
  window_->NotifyMove(true);
}

int CDialog::DoModal() {
  if (!CreateDialogWindow(true)) return -1;
  if (window_ && !end_requested_ && !QuitRequested()) {
    DialogWindow* window = window_;
    in_modal_loop_ = true;
    {
      ModalLoopScope loop(*window);
      if (owned_) {
        window->exec();
      } else {
        // Qt's own modal loop would make the window modal to the window manager: a window
        // without owner runs a loop of its own, which ends when the dialog does.
        QEventLoop events;
        QObject::connect(window, &QDialog::finished, &events, &QEventLoop::quit);
        window->show();
        if (window->isVisible()) events.exec(QEventLoop::DialogExec);
      }
    }
    in_modal_loop_ = false;
  }
  const int result = QuitRequested() ? -1 : modal_result_;
  DestroyWindow();
  return result;
}

bool CDialog::Create(int template_id, CWnd* parent) {
  if (window_) return false;
  template_ = FindDialogTemplate(template_id);
  parent_ = parent;
  return Create();
}

bool CDialog::Create() {
  // Other programs see a modeless window once it is set up, with the title its OnInitDialog
  // gives it: one change of the registry rather than one for the creation and one for the
  // title. Nothing can look for a window of this program before Create returns.
  {
    WindowRegistryBatch one_change;
    if (!CreateDialogWindow(false)) return false;
  }
  if (window_ && (template_->style & WS_VISIBLE) && !end_requested_) window_->show();
  return window_ != nullptr;
}

bool CDialog::DestroyWindow() {
  if (!window_) return false;
  DialogWindow* window = window_;
  for (CWnd* control : bound_controls_) {
    control->widget_ = nullptr;
    control->bound_dialog_ = nullptr;
  }
  bound_controls_.clear();
  controls_.clear();
  WithdrawWindow(this);
  window_ = nullptr;
  widget_ = nullptr;
  window->Detach();
  window->hide();
  // Kept for the next life: hidden (unmapped, withdrawn from the window manager) and without
  // its title, so that nothing finds it by title, the X server's list of windows included.
  if (keep_window_ && !modal_) {
    window->setWindowTitle(QString());
    delete kept_window_.data();
    kept_window_ = window;
    return true;
  }
  // The window may be in the middle of one of its own events (a handler of this dialog that
  // destroys it, its modal loop): then it goes once that event is over.
  if (window->InEvent() || in_modal_loop_ || current_.message != 0) {
    if (in_modal_loop_) window->done(modal_result_);
    window->deleteLater();
  } else {
    delete window;
  }
  return true;
}

void CDialog::EndDialog(int result) {
  modal_result_ = result;
  end_requested_ = true;
  if (!window_) return;
  if (modal_) {
    if (in_modal_loop_) window_->done(result);
  } else {
    window_->hide();
  }
}

bool CDialog::UpdateData(bool save_and_validate) {
  if (!window_) return false;
  CDataExchange exchange(this, save_and_validate);
  DoDataExchange(&exchange);
  return !exchange.failed();
}

bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::OnOK() {
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() {
  EndDialog(IDCANCEL);
}

std::span<const ClickRoute> CDialog::ClickRoutes() const {
  return {};
}

bool CDialog::OnCommand(int control_id) {
  for (const ClickRoute& route : ClickRoutes()) {
    if (route.control_id == control_id && route.handler) {
      (this->*route.handler)();
      return true;
    }
  }
  switch (control_id) {
    case IDOK:
      OnOK();
      return true;
    case IDCANCEL:
      OnCancel();
      return true;
    default:
      return false;
  }
}

LRESULT CDialog::DefWindowProc(unsigned message, WPARAM wparam, LPARAM lparam) {
  // The dialog manager turns a close request into the cancel command.
  if (message == WM_CLOSE) return SendMessageA(WM_COMMAND, IDCANCEL);
  return CWnd::DefWindowProc(message, wparam, lparam);
}

void CDialog::Bind(CWnd& control, QWidget* widget) {
  if (control.widget_ || !widget) return;
  control.widget_ = widget;
  control.bound_dialog_ = this;
  bound_controls_.push_back(&control);
}

void CDialog::Forget(CWnd& control) {
  std::erase(bound_controls_, &control);
  control.widget_ = nullptr;
  control.bound_dialog_ = nullptr;
}

}  // namespace win
