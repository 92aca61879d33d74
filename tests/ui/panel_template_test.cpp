// SPDX-License-Identifier: GPL-3.0-or-later
// Template 102 and the panel built from it. The template (res/dialog_templates.cpp) is the one
// copy of the panel's layout and box/panel_controls.h the one copy of its numbers; these tests
// check what must hold of the layout (every control inside its group box, no two controls on
// one another, the socket boxes where the socket pin table puts them, the styles of each kind)
// and that the widgets stand where the template puts them.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "box/panel_controls.h"
#include "box/socket_pins.h"
#include "panel_fixture.h"
#include "platform/framework/dialog_window.h"

namespace {

using namespace win;

enum class Kind { kPush, kPushCentred, kCheck, kCheckTextLeft, kGroup, kPicture, kProgress };

// What a template control is, from its kind and style.
Kind KindOf(const ControlTemplate& c) {
  if (c.kind == ControlKind::kProgressBar) return Kind::kProgress;
  if (c.kind == ControlKind::kStatic) return Kind::kPicture;
  switch (c.style & BS_TYPEMASK) {
    case BS_GROUPBOX:
      return Kind::kGroup;
    case BS_AUTOCHECKBOX:
      return (c.style & BS_LEFTTEXT) != 0 ? Kind::kCheckTextLeft : Kind::kCheck;
    default:
      return (c.style & BS_CENTER) == BS_CENTER ? Kind::kPushCentred : Kind::kPush;
  }
}

// The style bits each kind has in the template (WS_CHILD implied). No control is a tab stop
// or starts a group.
std::uint32_t StyleOf(Kind kind, bool enabled) {
  std::uint32_t style = WS_VISIBLE | (enabled ? 0 : WS_DISABLED);
  switch (kind) {
    case Kind::kPush:
      return style | BS_PUSHBUTTON;
    case Kind::kPushCentred:
      return style | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER;
    case Kind::kCheck:
      return style | BS_AUTOCHECKBOX;
    case Kind::kCheckTextLeft:
      return style | BS_AUTOCHECKBOX | BS_LEFTTEXT;
    case Kind::kGroup:
      return style | BS_GROUPBOX;
    case Kind::kPicture:
      return style | SS_BITMAP | WS_BORDER;
    case Kind::kProgress:
      return style | WS_BORDER;
  }
  return style;
}

const DialogTemplate& Panel() {
  const DialogTemplate* t = FindDialogTemplate(102);
  if (t == nullptr) ADD_FAILURE() << "no template 102";
  static const DialogTemplate none{};
  return t != nullptr ? *t : none;
}

std::string Describe(const ControlTemplate& c) {
  return std::to_string(c.id) + " \"" + std::string(c.text) + "\"";
}

// Wholly inside, and not touching the edge where the group box draws its frame and title.
bool Inside(const ControlTemplate& c, const ControlTemplate& group) {
  return c.x > group.x && c.y > group.y && c.x + c.cx < group.x + group.cx &&
         c.y + c.cy < group.y + group.cy;
}
bool Overlap(const ControlTemplate& a, const ControlTemplate& b) {
  return a.x < b.x + b.cx && b.x < a.x + a.cx && a.y < b.y + b.cy && b.y < a.y + a.cy;
}

// The panel's groups as its users know them, and what each holds. Outside every group: the
// progress bar, "Abbrechen" and the picture.
struct Group {
  const char* caption;
  std::vector<int> controls;
};
std::vector<Group> Groups() {
  using namespace panel_id;
  std::vector<Group> groups = {
      {"Hardware", {kReset, kKabeltest, kBitToggle, kAdressen, kPrefs, kLightShow}},
      {"Timing", {kCeFast, kCe100us, kCe1ms, kCe10ms, kOeFast}},
      {"VCC",
       {kVcc8V50, kVcc5V00, kVcc4V25, kVcc3V30, kVccPin32, kVccPin30, kVccPin28, kVccPin26,
        kVccPin20, kVccAus}},
      {"VPP",
       {kVpp21V0, kVpp17V0, kVpp8V50, kVpp5V00, kVppPin1, kVppPin3, kVppPin6, kVppPin8, kVppPin24,
        kVppPin26, kVppAus}},
      {"Sockel 1 Pins", {}},
  };
  for (const SocketPin& pin : kSocketPins) groups.back().controls.push_back(pin.control);
  return groups;
}
const int kOutsideEveryGroup[] = {panel_id::kProgress, panel_id::kAbbrechen};

TEST(PanelTemplate, EveryNumberIsNamedAndUsedOnce) {
  std::vector<int> named(std::begin(kOutsideEveryGroup), std::end(kOutsideEveryGroup));
  for (const Group& g : Groups()) named.insert(named.end(), g.controls.begin(), g.controls.end());
  std::vector<int> numbered;
  for (const ControlTemplate& c : Panel().controls)
    if (c.id != IDC_STATIC) numbered.push_back(c.id);
  EXPECT_EQ(std::set<int>(numbered.begin(), numbered.end()).size(), numbered.size())
      << "a number used twice";
  std::sort(named.begin(), named.end());
  std::sort(numbered.begin(), numbered.end());
  EXPECT_EQ(numbered, named);
  // The rest are the five group boxes and the picture.
  EXPECT_EQ(Panel().controls.size(), numbered.size() + 6);
}

TEST(PanelTemplate, EveryControlLiesInsideItsGroupBoxAndNoOtherOverlapsIt) {
  for (const Group& g : Groups()) {
    SCOPED_TRACE(g.caption);
    const auto& controls = Panel().controls;
    const auto box = std::find_if(controls.begin(), controls.end(), [&](const ControlTemplate& c) {
      return KindOf(c) == Kind::kGroup && c.text == g.caption;
    });
    ASSERT_NE(box, controls.end()) << "no group box";
    EXPECT_EQ(box->id, IDC_STATIC);
    for (const ControlTemplate& c : controls) {
      if (&c == &*box) continue;
      SCOPED_TRACE(Describe(c));
      const bool member = std::find(g.controls.begin(), g.controls.end(), c.id) != g.controls.end();
      if (member)
        EXPECT_TRUE(Inside(c, *box)) << "outside its group box";
      else
        EXPECT_FALSE(Overlap(c, *box)) << "on a group box it does not belong to";
    }
  }
}

TEST(PanelTemplate, NoTwoControlsLieOnOneAnotherAndAllOnTheDialog) {
  const auto& controls = Panel().controls;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    const ControlTemplate& a = controls[i];
    SCOPED_TRACE(Describe(a));
    EXPECT_GT(a.cx, 0);
    EXPECT_GT(a.cy, 0);
    EXPECT_GE(a.x, 0);
    EXPECT_GE(a.y, 0);
    EXPECT_LE(a.x + a.cx, Panel().cx);
    EXPECT_LE(a.y + a.cy, Panel().cy);
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const ControlTemplate& b = controls[j];
      // A group box holds its controls; the groups themselves lie side by side.
      if ((KindOf(a) == Kind::kGroup) != (KindOf(b) == Kind::kGroup)) continue;
      EXPECT_FALSE(Overlap(a, b)) << "on " << Describe(b);
    }
  }
}

TEST(PanelTemplate, EachKindHasItsStyleAndOnlyThePictureAnImage) {
  for (const ControlTemplate& c : Panel().controls) {
    SCOPED_TRACE(Describe(c));
    const Kind kind = KindOf(c);
    const bool enabled = (c.style & WS_DISABLED) == 0;
    EXPECT_EQ(c.style, StyleOf(kind, enabled));
    EXPECT_EQ(c.style & (WS_TABSTOP | WS_GROUP), 0u);
    EXPECT_EQ(c.image, kind == Kind::kPicture ? 132 : 0);
    // Buttons and boxes carry a caption; only the socket's supply pins are disabled.
    if (kind != Kind::kPicture) {
      EXPECT_FALSE(c.text.empty());
    }
    if (kind != Kind::kCheck && kind != Kind::kCheckTextLeft) {
      EXPECT_TRUE(enabled);
    }
  }
  const ControlTemplate* picture = nullptr;
  for (const ControlTemplate& c : Panel().controls)
    if (KindOf(c) == Kind::kPicture) picture = &c;
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->id, IDC_STATIC);
}

TEST(PanelTemplate, IsAFixedPopupWithTheClassicFont) {
  const DialogTemplate* t = FindDialogTemplate(102);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->caption, "Quandelscope");
  EXPECT_EQ(t->x, 0);
  EXPECT_EQ(t->y, 0);
  EXPECT_EQ(t->cx, 356);
  EXPECT_EQ(t->cy, 185);
  EXPECT_EQ(t->font_face, "MS Sans Serif");
  EXPECT_EQ(t->font_points, 8);
  EXPECT_EQ(t->style, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                          DS_MODALFRAME | DS_SETFONT);
  EXPECT_EQ(t->ex_style, WS_EX_APPWINDOW);
  EXPECT_TRUE(t->init_strings.empty());
}

TEST(PanelTemplate, SocketBoxesFollowTheSocketPinTable) {
  const DialogTemplate* t = FindDialogTemplate(102);
  ASSERT_NE(t, nullptr);
  for (const SocketPin& pin : kSocketPins) {
    SCOPED_TRACE(pin.pin);
    const auto c = std::find_if(t->controls.begin(), t->controls.end(),
                                [&](const ControlTemplate& c) { return c.id == pin.control; });
    ASSERT_NE(c, t->controls.end());
    EXPECT_EQ(c->text, pin.name);
    // Pins 1-16 down the left column, 17-32 up the right one, ten units apart.
    const bool left = pin.pin <= 16;
    EXPECT_EQ(c->x, left ? 272 : 321);
    EXPECT_EQ(c->y, left ? 14 + 10 * (pin.pin - 1) : 164 - 10 * (pin.pin - 17));
    EXPECT_EQ((c->style & BS_LEFTTEXT) != 0, !left);
    // The supply pins have no register and stay disabled.
    EXPECT_EQ((c->style & WS_DISABLED) != 0, pin.reg < 0);
  }
}

class PanelWidgets : public PanelTest {};

// What the template's kinds become on screen.
bool WidgetIsOfKind(const QWidget* w, Kind kind) {
  switch (kind) {
    case Kind::kPush:
    case Kind::kPushCentred:
      return qobject_cast<const QPushButton*>(w) != nullptr;
    case Kind::kCheck:
    case Kind::kCheckTextLeft:
      return qobject_cast<const QCheckBox*>(w) != nullptr;
    case Kind::kGroup:
      return qobject_cast<const QGroupBox*>(w) != nullptr;
    case Kind::kPicture:
      return qobject_cast<const QLabel*>(w) != nullptr;
    case Kind::kProgress:
      return qobject_cast<const QProgressBar*>(w) != nullptr;
  }
  return false;
}

QString CaptionOf(const QWidget* w) {
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
  return {};
}

// The widget of an unnumbered control: the one child of its kind with its caption.
QWidget* UnnumberedControl(const QWidget* window, const ControlTemplate& c) {
  QWidget* found = nullptr;
  for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (win::ControlIdOf(w) != -1 || !WidgetIsOfKind(w, KindOf(c))) continue;
    if (CaptionOf(w).toStdString() != c.text) continue;
    EXPECT_EQ(found, nullptr) << "two widgets for one control";
    found = w;
  }
  return found;
}

TEST_F(PanelWidgets, EveryControlStandsWhereTheTemplatePutsIt) {
  RecordingPanel& panel = OpenPanel();
  const DialogBaseUnits units = panel.base_units();
  std::set<const QWidget*> seen;
  for (const ControlTemplate& c : Panel().controls) {
    SCOPED_TRACE(Describe(c));
    const Kind kind = KindOf(c);
    QWidget* w = c.id == IDC_STATIC ? UnnumberedControl(panel.widget(), c) : Control(c.id);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(seen.insert(w).second) << "two controls on one widget";
    EXPECT_TRUE(WidgetIsOfKind(w, kind));
    EXPECT_EQ(CaptionOf(w).toStdString(), kind == Kind::kProgress ? "" : std::string(c.text));
    EXPECT_TRUE(w->isVisible());
    const PixelRect px = DialogRectToPixels(c.x, c.y, c.cx, c.cy, units);
    // A picture control that neither centres nor stretches takes its bitmap's size.
    const QSize size = kind == Kind::kPicture ? QSize(75, 75) : QSize(px.width, px.height);
    EXPECT_EQ(w->geometry(), QRect(QPoint(px.x, px.y), size));
    const bool enabled = c.id == panel_id::kAbbrechen ? false : (c.style & WS_DISABLED) == 0;
    EXPECT_EQ(w->isEnabled(), enabled);
    if (kind == Kind::kCheckTextLeft) {
      EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft);
    }
    if (kind == Kind::kCheck) {
      EXPECT_EQ(w->layoutDirection(), Qt::LeftToRight);
    }
    if (kind == Kind::kPicture) {
      const auto* label = qobject_cast<const QLabel*>(w);
      ASSERT_NE(label, nullptr);
      EXPECT_NE(label->frameShape(), QFrame::NoFrame);
      EXPECT_FALSE(label->pixmap().isNull());
      EXPECT_EQ(label->pixmap().size(), QSize(75, 75));
    }
    if (kind == Kind::kCheck || kind == Kind::kCheckTextLeft) {
      EXPECT_EQ(qobject_cast<const QCheckBox*>(w)->checkState(), Qt::Unchecked);
    }
  }
  EXPECT_EQ(panel.widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(),
            static_cast<qsizetype>(Panel().controls.size()))
      << "widgets the template does not have";
}

TEST_F(PanelWidgets, PanelSizeFollowsTheClassicBaseUnits) {
  RecordingPanel& panel = OpenPanel();
  EXPECT_EQ(panel.base_units(), (DialogBaseUnits{6, 13}));
  RECT client;
  panel.GetClientRect(&client);
  // 356 x 185 dialog units: 356 * 6 / 4 and 185 * 13 / 8, rounded.
  EXPECT_EQ(client.Width(), 534);
  EXPECT_EQ(client.Height(), 301);
}

}  // namespace
