// SPDX-License-Identifier: GPL-3.0-or-later
// The program's dialog templates: the panel (102), the preferences (134) and the busy window
// (139). Positions and sizes are dialog units; the framework converts them with the dialog
// font's base units.
#include <array>

#include "box/panel_controls.h"
#include "platform/framework/dialog_template.h"

namespace win {
namespace {

using K = ControlKind;

// Control styles as the templates use them. No panel control is a tab stop or starts a group.
constexpr std::uint32_t kVisible = WS_VISIBLE;
// BS_PUSHBUTTON has the value 0, so it adds no bit to kVisible; it is written out to name the
// button type. Without WS_TABSTOP the Tab key passes these buttons by.
constexpr std::uint32_t kPush = kVisible | BS_PUSHBUTTON;
// The two centring flags only place the caption inside the button; type and behaviour stay those
// of kPush.
constexpr std::uint32_t kPushCentred = kPush | BS_CENTER | BS_VCENTER;
// A group frame is a button type in Windows, which is why the frames are listed as K::kButton
// although nobody clicks them. The type sits in the low four bits as a number, not as separate
// flags: OR-ing BS_AUTOCHECKBOX (3) into BS_GROUPBOX (7) would give 7 again, so a style may name
// only one type.
constexpr std::uint32_t kGroup = kVisible | BS_GROUPBOX;
// The auto type flips its own tick on a click, so the click handler finds the new state already
// set. The GND box adds WS_DISABLED and so takes no clicks.
constexpr std::uint32_t kCheckLeftColumn = kVisible | BS_AUTOCHECKBOX;
// BS_LEFTTEXT moves the tick box to the right edge of the control, here x = 321 + 26 = 347, so the
// boxes of pins 17-32 line up on the outer side, mirroring those at x = 272.
constexpr std::uint32_t kCheckRightColumn = kVisible | BS_AUTOCHECKBOX | BS_LEFTTEXT;
// With SS_BITMAP the control shows an image instead of text, so rows with this style leave the
// caption empty and give the bitmap number as an extra last field.
constexpr std::uint32_t kPicture = kVisible | SS_BITMAP | WS_BORDER;

constexpr int kPanelBitmap = 132;
// Used by the single control of template 139.
constexpr int kBusyBitmap = 138;

// ---- 102: the main panel ----

// The control numbers by name: box/panel_controls.h.
using namespace panel_id;

// Each row gives number, kind, caption, x, y, width, height and style. The count must match the
// rows: a larger one would compile and append zeroed controls. Captions repeat ("5.00V" is in both
// VCC and VPP), so only the number tells such buttons apart. Socket boxes are 10 units apart: pin
// n of the left column is at y = 14 + 10 * (n - 1), so pin 16 is at 164; the right column runs
// back up from pin 17 at 164 to pin 32 at 14.
constexpr std::array<ControlTemplate, 72> kPanelControls{{
    {kPrefs, K::kButton, "Prefs", 10, 78, 50, 10, kPushCentred},
    {IDC_STATIC, K::kStatic, "", 10, 118, 51, 47, kPicture, kPanelBitmap},
    {kProgress, K::kProgressBar, "Progress1", 4, 5, 256, 10, kVisible | WS_BORDER},
    {kKabeltest, K::kButton, "Kabeltest", 10, 42, 50, 10, kPush},
    {kBitToggle, K::kButton, "BitToggle", 10, 54, 50, 10, kPush},
    {kReset, K::kButton, "Reset", 10, 30, 50, 10, kPush},
    {kAdressen, K::kButton, "Adressen", 10, 66, 50, 10, kPush},
    {IDC_STATIC, K::kButton, "Hardware", 4, 18, 62, 92, kGroup},
    {kOeFast, K::kButton, "OE Fast", 76, 78, 50, 10, kPushCentred},
    {kCe100us, K::kButton, "CE 100us", 76, 42, 50, 10, kPush},
    {kCe1ms, K::kButton, "CE 1ms", 76, 54, 50, 10, kPush},
    {kCeFast, K::kButton, "CE Fast", 76, 30, 50, 10, kPush},
    {kCe10ms, K::kButton, "CE 10ms", 76, 66, 50, 10, kPush},
    {IDC_STATIC, K::kButton, "Timing", 70, 18, 62, 92, kGroup},
    {kVcc8V50, K::kButton, "8.50V", 142, 30, 50, 10, kPush},
    {kVpp17V0, K::kButton, "17.0V", 206, 42, 50, 10, kPush},
    {kVcc5V00, K::kButton, "5.00V", 142, 42, 50, 10, kPush},
    {kVpp8V50, K::kButton, "8.50V", 206, 54, 50, 10, kPush},
    {kVcc4V25, K::kButton, "4.25V", 142, 54, 50, 10, kPush},
    {kVpp5V00, K::kButton, "5.00V", 206, 66, 50, 10, kPush},
    {kVpp21V0, K::kButton, "21.0V", 206, 30, 50, 10, kPush},
    {kVcc3V30, K::kButton, "3.30V", 142, 66, 50, 10, kPush},
    {kVccPin32, K::kButton, "Pin 32", 142, 84, 50, 10, kPush},
    {kVppPin1, K::kButton, "Pin 1", 206, 84, 50, 10, kPush},
    {kVccPin30, K::kButton, "Pin 30", 142, 96, 50, 10, kPush},
    {kVccPin28, K::kButton, "Pin 28", 142, 108, 50, 10, kPush},
    {kVccPin26, K::kButton, "Pin 26", 142, 120, 50, 10, kPush},
    {kVccPin20, K::kButton, "Pin 20", 142, 132, 50, 10, kPush},
    {kVccAus, K::kButton, "VCC aus", 142, 156, 50, 10, kPush},
    {kVppPin3, K::kButton, "Pin 3", 206, 96, 50, 10, kPush},
    {kVppPin6, K::kButton, "Pin 6", 206, 108, 50, 10, kPush},
    {kVppPin8, K::kButton, "Pin 8", 206, 120, 50, 10, kPush},
    {kVppPin24, K::kButton, "Pin 24", 206, 132, 50, 10, kPush},
    {kVppPin26, K::kButton, "Pin 26", 206, 144, 50, 10, kPush},
    {kVppAus, K::kButton, "VPP aus", 206, 156, 50, 10, kPush},
    {IDC_STATIC, K::kButton, "VCC", 136, 18, 60, 154, kGroup},
    {IDC_STATIC, K::kButton, "VPP", 200, 18, 60, 154, kGroup},
    {kAbbrechen, K::kButton, "Abbrechen", 76, 132, 50, 10, kPushCentred},
    {IDC_STATIC, K::kButton, "Sockel 1 Pins", 266, 4, 86, 176, kGroup},
    // The socket seen from above: pins 1-16 down the left column, text right of the box...
    {kSocketA19, K::kButton, "A19", 272, 14, 29, 10, kCheckLeftColumn},
    {kSocketA16, K::kButton, "A16", 272, 24, 29, 10, kCheckLeftColumn},
    {kSocketA15, K::kButton, "A15", 272, 34, 29, 10, kCheckLeftColumn},
    {kSocketA12, K::kButton, "A12", 272, 44, 29, 10, kCheckLeftColumn},
    {kSocketA7, K::kButton, "A7", 272, 54, 25, 10, kCheckLeftColumn},
    {kSocketA6, K::kButton, "A6", 272, 64, 25, 10, kCheckLeftColumn},
    {kSocketA5, K::kButton, "A5", 272, 74, 25, 10, kCheckLeftColumn},
    {kSocketA4, K::kButton, "A4", 272, 84, 25, 10, kCheckLeftColumn},
    {kSocketA3, K::kButton, "A3", 272, 94, 25, 10, kCheckLeftColumn},
    {kSocketA2, K::kButton, "A2", 272, 104, 25, 10, kCheckLeftColumn},
    {kSocketA1, K::kButton, "A1", 272, 114, 25, 10, kCheckLeftColumn},
    {kSocketA0, K::kButton, "A0", 272, 124, 25, 10, kCheckLeftColumn},
    {kSocketD0, K::kButton, "D0", 272, 134, 25, 10, kCheckLeftColumn},
    {kSocketD1, K::kButton, "D1", 272, 144, 25, 10, kCheckLeftColumn},
    {kSocketD2, K::kButton, "D2", 272, 154, 25, 10, kCheckLeftColumn},
    {kSocketGnd, K::kButton, "GND", 272, 164, 32, 10, kCheckLeftColumn | WS_DISABLED},
    // ...and pins 17-32 up the right column, text left of the box.
    {kSocketD3, K::kButton, "D3", 321, 164, 26, 10, kCheckRightColumn},
    {kSocketD4, K::kButton, "D4", 321, 154, 26, 10, kCheckRightColumn},
    {kSocketD5, K::kButton, "D5", 321, 144, 26, 10, kCheckRightColumn},
    {kSocketD6, K::kButton, "D6", 321, 134, 26, 10, kCheckRightColumn},
    {kSocketD7, K::kButton, "D7", 321, 124, 26, 10, kCheckRightColumn},
    {kSocketCe, K::kButton, "CE", 321, 114, 26, 10, kCheckRightColumn},
    {kSocketA10, K::kButton, "A10", 321, 104, 26, 10, kCheckRightColumn},
    {kSocketOe, K::kButton, "OE", 321, 94, 26, 10, kCheckRightColumn},
    {kSocketA11, K::kButton, "A11", 321, 84, 26, 10, kCheckRightColumn},
    {kSocketA9, K::kButton, "A9", 321, 74, 26, 10, kCheckRightColumn},
    {kSocketA8, K::kButton, "A8", 321, 64, 26, 10, kCheckRightColumn},
    {kSocketA13, K::kButton, "A13", 321, 54, 26, 10, kCheckRightColumn},
    {kSocketA14, K::kButton, "A14", 321, 44, 26, 10, kCheckRightColumn},
    {kSocketA17, K::kButton, "A17", 321, 34, 26, 10, kCheckRightColumn},
    {kSocketA18, K::kButton, "A18", 321, 24, 26, 10, kCheckRightColumn},
    {kSocketVcc, K::kButton, "VCC", 321, 14, 26, 10, kCheckRightColumn | WS_DISABLED},
    {kLightShow, K::kButton, "Light-Show", 10, 90, 50, 10, kPushCentred},
}};

// The size follows from the controls: the socket group ends at x = 266 + 86 = 352 and y = 4 + 176
// = 180, just inside 356 by 185. Dialog units scale with the font, so another face or point size
// resizes the whole panel. WS_EX_APPWINDOW gives the window its own taskbar button.
constexpr DialogTemplate kPanel{
    .id = 102,
    .caption = "Quandelscope",
    .x = 0,
    .y = 0,
    .cx = 356,
    .cy = 185,
    .font_face = "MS Sans Serif",
    .font_points = 8,
    .style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME |
             DS_SETFONT,
    .ex_style = WS_EX_APPWINDOW,
    .controls = kPanelControls,
    .init_strings = {},
};

// ---- 134: the preferences ----

constexpr std::array<ControlTemplate, 9> kPrefsControls{{
    {1, K::kButton, "OK", 129, 7, 50, 14, kVisible | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {2, K::kButton, "Abbrechen", 129, 24, 50, 14, kVisible | BS_PUSHBUTTON | WS_TABSTOP},
    {1009, K::kComboBox, "", 5, 15, 48, 65, kVisible | CBS_DROPDOWN | WS_VSCROLL},
    {IDC_STATIC, K::kStatic, "Portadresse", 5, 5, 40, 8, kVisible | SS_LEFT | WS_GROUP},
    {1005, K::kEdit, "", 5, 45, 40, 14, kVisible | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
    {IDC_STATIC, K::kStatic, "Timeout-Zähler", 5, 35, 48, 8, kVisible | SS_LEFT | WS_GROUP},
    {1016, K::kEdit, "", 65, 45, 40, 14, kVisible | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
    {IDC_STATIC, K::kStatic, "Korrektur", 65, 35, 30, 8, kVisible | SS_LEFT | WS_GROUP},
    {1018, K::kButton, "Signalton", 130, 45, 45, 10, kVisible | BS_AUTOCHECKBOX | WS_TABSTOP},
}};

// The port addresses offered in the combo box's list.
constexpr std::array<DialogInitString, 5> kPrefsInit{{
    {1009, "0x3BC"},
    {1009, "0x378"},
    {1009, "0x278"},
    {1009, "0x338"},
    {1009, "0x238"},
}};

// This name hides panel_id::kPrefs (1007) from here on. The button row in kPanelControls must
// therefore stay above it, or its kPrefs would mean this template and not compile. Control numbers
// need to be unique only within one dialog: 1005 is the timeout field here and "CE 1ms" on the
// panel. Numbers 1 and 2 are the standard IDOK and IDCANCEL. Unlike the other two templates, the
// style lacks WS_VISIBLE.
constexpr DialogTemplate kPrefs{
    .id = 134,
    .caption = "Einstellungen",
    .x = 0,
    .y = 0,
    .cx = 186,
    .cy = 66,
    .font_face = "MS Sans Serif",
    .font_points = 8,
    .style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    .ex_style = 0,
    .controls = kPrefsControls,
    .init_strings = kPrefsInit,
};

// ---- 139: the busy window ----

constexpr std::array<ControlTemplate, 1> kBusyControls{{
    {IDC_STATIC, K::kStatic, "", 2, 2, 46, 46, kPicture | SS_CENTERIMAGE, kBusyBitmap},
}};

// There is no caption, system menu or button, so the window offers the user nothing to close it
// with. The picture fills it but for a margin of 2 units on each side: 2 + 46 + 2 = 50.
constexpr DialogTemplate kBusy{
    .id = 139,
    .caption = "",
    .x = 0,
    .y = 0,
    .cx = 50,
    .cy = 50,
    .font_face = "MS Sans Serif",
    .font_points = 8,
    .style = WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT,
    .ex_style = 0,
    .controls = kBusyControls,
    .init_strings = {},
};

// A new template can be found only once it is listed here. Raise the count with it, but no
// further: a spare element would be a null pointer, which the search below dereferences.
constexpr std::array<const DialogTemplate*, 3> kTemplates{&kPanel, &kPrefs, &kBusy};

}  // namespace

// The templates have internal linkage, so other source files reach them through this lookup. The
// result points to a constant that lives as long as the program; callers must not free it.
const DialogTemplate* FindDialogTemplate(int id) {
  // A linear search in list order: 134 is compared with 102 first, then matches the second entry.
  // If two templates shared a number, the earlier one would win.
  for (const DialogTemplate* t : kTemplates)
    if (t->id == id) return t;
  // An unknown number, such as 103, ends here, so callers have to test the result before using it.
  return nullptr;
}

}  // namespace win
