// Template 102 and the panel built from it: every control with its number, kind, caption,
// style, enabled state and place, checked in the template data and on the widgets.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <set>

#include "box/socket_pins.h"
#include "panel_fixture.h"
#include "platform/framework/dialog_window.h"

namespace {

using namespace win;

enum class Kind { kPush, kPushCentred, kCheck, kCheckTextLeft, kGroup, kPicture, kProgress };

struct Row {
  int id;  // -1: no number
  Kind kind;
  const char* caption;
  int x, y, cx, cy;
  bool enabled;
};

// The panel as its users know it, in template order.
constexpr Row kPanel[] = {
    {1007, Kind::kPushCentred, "Prefs", 10, 78, 50, 10, true},
    {-1, Kind::kPicture, "", 10, 118, 51, 47, true},
    {1019, Kind::kProgress, "Progress1", 4, 5, 256, 10, true},
    {1000, Kind::kPush, "Kabeltest", 10, 42, 50, 10, true},
    {1001, Kind::kPush, "BitToggle", 10, 54, 50, 10, true},
    {1002, Kind::kPush, "Reset", 10, 30, 50, 10, true},
    {1003, Kind::kPush, "Adressen", 10, 66, 50, 10, true},
    {-1, Kind::kGroup, "Hardware", 4, 18, 62, 92, true},
    {1008, Kind::kPushCentred, "OE Fast", 76, 78, 50, 10, true},
    {1004, Kind::kPush, "CE 100us", 76, 42, 50, 10, true},
    {1005, Kind::kPush, "CE 1ms", 76, 54, 50, 10, true},
    {1006, Kind::kPush, "CE Fast", 76, 30, 50, 10, true},
    {1009, Kind::kPush, "CE 10ms", 76, 66, 50, 10, true},
    {-1, Kind::kGroup, "Timing", 70, 18, 62, 92, true},
    {1010, Kind::kPush, "8.50V", 142, 30, 50, 10, true},
    {1011, Kind::kPush, "17.0V", 206, 42, 50, 10, true},
    {1012, Kind::kPush, "5.00V", 142, 42, 50, 10, true},
    {1013, Kind::kPush, "8.50V", 206, 54, 50, 10, true},
    {1014, Kind::kPush, "4.25V", 142, 54, 50, 10, true},
    {1015, Kind::kPush, "5.00V", 206, 66, 50, 10, true},
    {1016, Kind::kPush, "21.0V", 206, 30, 50, 10, true},
    {1017, Kind::kPush, "3.30V", 142, 66, 50, 10, true},
    {1018, Kind::kPush, "Pin 32", 142, 84, 50, 10, true},
    {1020, Kind::kPush, "Pin 1", 206, 84, 50, 10, true},
    {1021, Kind::kPush, "Pin 30", 142, 96, 50, 10, true},
    {1022, Kind::kPush, "Pin 28", 142, 108, 50, 10, true},
    {1023, Kind::kPush, "Pin 26", 142, 120, 50, 10, true},
    {1024, Kind::kPush, "Pin 20", 142, 132, 50, 10, true},
    {1025, Kind::kPush, "VCC aus", 142, 156, 50, 10, true},
    {1026, Kind::kPush, "Pin 3", 206, 96, 50, 10, true},
    {1027, Kind::kPush, "Pin 6", 206, 108, 50, 10, true},
    {1028, Kind::kPush, "Pin 8", 206, 120, 50, 10, true},
    {1029, Kind::kPush, "Pin 24", 206, 132, 50, 10, true},
    {1030, Kind::kPush, "Pin 26", 206, 144, 50, 10, true},
    {1031, Kind::kPush, "VPP aus", 206, 156, 50, 10, true},
    {-1, Kind::kGroup, "VCC", 136, 18, 60, 154, true},
    {-1, Kind::kGroup, "VPP", 200, 18, 60, 154, true},
    // Enabled in the template; the panel's initialisation disables it.
    {1032, Kind::kPushCentred, "Abbrechen", 76, 132, 50, 10, true},
    {-1, Kind::kGroup, "Sockel 1 Pins", 266, 4, 86, 176, true},
    {1033, Kind::kCheck, "A19", 272, 14, 29, 10, true},
    {1034, Kind::kCheck, "A16", 272, 24, 29, 10, true},
    {1035, Kind::kCheck, "A15", 272, 34, 29, 10, true},
    {1036, Kind::kCheck, "A12", 272, 44, 29, 10, true},
    {1037, Kind::kCheck, "A7", 272, 54, 25, 10, true},
    {1038, Kind::kCheck, "A6", 272, 64, 25, 10, true},
    {1039, Kind::kCheck, "A5", 272, 74, 25, 10, true},
    {1040, Kind::kCheck, "A4", 272, 84, 25, 10, true},
    {1041, Kind::kCheck, "A3", 272, 94, 25, 10, true},
    {1042, Kind::kCheck, "A2", 272, 104, 25, 10, true},
    {1043, Kind::kCheck, "A1", 272, 114, 25, 10, true},
    {1044, Kind::kCheck, "A0", 272, 124, 25, 10, true},
    {1045, Kind::kCheck, "D0", 272, 134, 25, 10, true},
    {1046, Kind::kCheck, "D1", 272, 144, 25, 10, true},
    {1047, Kind::kCheck, "D2", 272, 154, 25, 10, true},
    {1048, Kind::kCheck, "GND", 272, 164, 32, 10, false},
    {1049, Kind::kCheckTextLeft, "D3", 321, 164, 26, 10, true},
    {1050, Kind::kCheckTextLeft, "D4", 321, 154, 26, 10, true},
    {1051, Kind::kCheckTextLeft, "D5", 321, 144, 26, 10, true},
    {1052, Kind::kCheckTextLeft, "D6", 321, 134, 26, 10, true},
    {1053, Kind::kCheckTextLeft, "D7", 321, 124, 26, 10, true},
    {1054, Kind::kCheckTextLeft, "CE", 321, 114, 26, 10, true},
    {1055, Kind::kCheckTextLeft, "A10", 321, 104, 26, 10, true},
    {1056, Kind::kCheckTextLeft, "OE", 321, 94, 26, 10, true},
    {1059, Kind::kCheckTextLeft, "A11", 321, 84, 26, 10, true},
    {1060, Kind::kCheckTextLeft, "A9", 321, 74, 26, 10, true},
    {1061, Kind::kCheckTextLeft, "A8", 321, 64, 26, 10, true},
    {1062, Kind::kCheckTextLeft, "A13", 321, 54, 26, 10, true},
    {1063, Kind::kCheckTextLeft, "A14", 321, 44, 26, 10, true},
    {1064, Kind::kCheckTextLeft, "A17", 321, 34, 26, 10, true},
    {1065, Kind::kCheckTextLeft, "A18", 321, 24, 26, 10, true},
    {1066, Kind::kCheckTextLeft, "VCC", 321, 14, 26, 10, false},
    {1057, Kind::kPushCentred, "Light-Show", 10, 90, 50, 10, true},
};

// The style bits each kind has in the template (WS_CHILD implied). No control is a tab stop
// or starts a group.
std::uint32_t StyleOf(const Row& row) {
  std::uint32_t style = WS_VISIBLE | (row.enabled ? 0 : WS_DISABLED);
  switch (row.kind) {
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

ControlKind TemplateKindOf(Kind kind) {
  switch (kind) {
    case Kind::kPicture:
      return ControlKind::kStatic;
    case Kind::kProgress:
      return ControlKind::kProgressBar;
    default:
      return ControlKind::kButton;
  }
}

std::string Describe(const Row& row, std::size_t index) {
  return "control #" + std::to_string(index + 1) + " (" + std::to_string(row.id) + " \"" +
         row.caption + "\")";
}

TEST(PanelTemplate, HoldsEveryControlInTemplateOrder) {
  const DialogTemplate* t = FindDialogTemplate(102);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->controls.size(), std::size(kPanel));
  for (std::size_t i = 0; i < std::size(kPanel); ++i) {
    const Row& row = kPanel[i];
    const ControlTemplate& c = t->controls[i];
    SCOPED_TRACE(Describe(row, i));
    EXPECT_EQ(c.id, row.id);
    EXPECT_EQ(c.kind, TemplateKindOf(row.kind));
    EXPECT_EQ(c.text, row.caption);
    EXPECT_EQ(c.x, row.x);
    EXPECT_EQ(c.y, row.y);
    EXPECT_EQ(c.cx, row.cx);
    EXPECT_EQ(c.cy, row.cy);
    EXPECT_EQ(c.style, StyleOf(row));
    EXPECT_EQ(c.style & (WS_TABSTOP | WS_GROUP), 0u);
    EXPECT_EQ(c.image, row.kind == Kind::kPicture ? 132 : 0);
  }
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
QWidget* UnnumberedControl(const QWidget* window, const Row& row) {
  QWidget* found = nullptr;
  for (QWidget* w : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (win::ControlIdOf(w) != -1 || !WidgetIsOfKind(w, row.kind)) continue;
    if (CaptionOf(w).toStdString() != row.caption) continue;
    EXPECT_EQ(found, nullptr) << "two widgets for one control";
    found = w;
  }
  return found;
}

TEST_F(PanelWidgets, EveryControlStandsWhereTheTemplatePutsIt) {
  RecordingPanel& panel = OpenPanel();
  const DialogBaseUnits units = panel.base_units();
  std::set<const QWidget*> seen;
  for (std::size_t i = 0; i < std::size(kPanel); ++i) {
    const Row& row = kPanel[i];
    SCOPED_TRACE(Describe(row, i));
    QWidget* w = row.id == -1 ? UnnumberedControl(panel.widget(), row) : Control(row.id);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(seen.insert(w).second) << "two rows on one widget";
    EXPECT_TRUE(WidgetIsOfKind(w, row.kind));
    EXPECT_EQ(CaptionOf(w).toStdString(), row.kind == Kind::kProgress ? "" : row.caption);
    EXPECT_TRUE(w->isVisible());
    const PixelRect px = DialogRectToPixels(row.x, row.y, row.cx, row.cy, units);
    // A picture control that neither centres nor stretches takes its bitmap's size.
    const QSize size = row.kind == Kind::kPicture ? QSize(75, 75) : QSize(px.width, px.height);
    EXPECT_EQ(w->geometry(), QRect(QPoint(px.x, px.y), size));
    const bool enabled = row.id == panel_id::kAbbrechen ? false : row.enabled;
    EXPECT_EQ(w->isEnabled(), enabled);
    if (row.kind == Kind::kCheckTextLeft) {
      EXPECT_EQ(w->layoutDirection(), Qt::RightToLeft);
    }
    if (row.kind == Kind::kCheck) {
      EXPECT_EQ(w->layoutDirection(), Qt::LeftToRight);
    }
    if (row.kind == Kind::kPicture) {
      const auto* label = qobject_cast<const QLabel*>(w);
      ASSERT_NE(label, nullptr);
      EXPECT_NE(label->frameShape(), QFrame::NoFrame);
      EXPECT_FALSE(label->pixmap().isNull());
      EXPECT_EQ(label->pixmap().size(), QSize(75, 75));
    }
    if (row.kind == Kind::kCheck || row.kind == Kind::kCheckTextLeft) {
      EXPECT_EQ(qobject_cast<const QCheckBox*>(w)->checkState(), Qt::Unchecked);
    }
  }
  EXPECT_EQ(panel.widget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(),
            static_cast<qsizetype>(std::size(kPanel)))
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
