// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog templates as data: the layout of a dialog and its controls in dialog units, with the
// window style bits the framework interprets. The program's templates live in res/; the dialog
// framework builds widgets from them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace win {

// Window styles (the values they have in the Win32 headers). Only what the templates use.
inline constexpr std::uint32_t WS_POPUP = 0x80000000u;
inline constexpr std::uint32_t WS_CHILD = 0x40000000u;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000u;
inline constexpr std::uint32_t WS_CAPTION = 0x00C00000u;
inline constexpr std::uint32_t WS_BORDER = 0x00800000u;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000u;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000u;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000u;
inline constexpr std::uint32_t WS_GROUP = 0x00020000u;        // on a child
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000u;  // on a top-level window
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000u;      // on a child
inline constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000u;  // on a top-level window
inline constexpr std::uint32_t WS_EX_APPWINDOW = 0x00040000u;
// A tool window: not listed in the task bar or the pager.
inline constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x00000080u;
// A window that never becomes the active one: it is shown without activation and takes no
// keyboard focus, not even from a click.
inline constexpr std::uint32_t WS_EX_NOACTIVATE = 0x08000000u;
inline constexpr std::uint32_t DS_SETFONT = 0x00000040u;
inline constexpr std::uint32_t DS_MODALFRAME = 0x00000080u;

// Button styles.
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x0000u;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x0001u;
inline constexpr std::uint32_t BS_AUTOCHECKBOX = 0x0003u;
inline constexpr std::uint32_t BS_GROUPBOX = 0x0007u;
inline constexpr std::uint32_t BS_TYPEMASK = 0x000Fu;
inline constexpr std::uint32_t BS_LEFTTEXT = 0x0020u;
inline constexpr std::uint32_t BS_CENTER = 0x0300u;
inline constexpr std::uint32_t BS_VCENTER = 0x0C00u;

// Static, edit and combo box styles.
inline constexpr std::uint32_t SS_LEFT = 0x0000u;
inline constexpr std::uint32_t SS_BITMAP = 0x000Eu;
inline constexpr std::uint32_t SS_CENTERIMAGE = 0x0200u;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080u;
inline constexpr std::uint32_t CBS_DROPDOWN = 0x0002u;

// Control numbers of the standard commands.
inline constexpr int IDC_STATIC = -1;

enum class ControlKind {
  kButton,  // push button, default push button, check box or group box, by BS_ style
  kStatic,  // text or picture, by SS_ style
  kEdit,
  kComboBox,
  kProgressBar,  // "msctls_progress32"
};

struct ControlTemplate {
  int id = IDC_STATIC;  // control number, -1 for none
  ControlKind kind = ControlKind::kStatic;
  std::string_view text;    // caption; for a picture, empty
  int x = 0, y = 0;         // position in dialog units
  int cx = 0, cy = 0;       // size in dialog units
  std::uint32_t style = 0;  // WS_/BS_/SS_/ES_/CBS_ bits (WS_CHILD implied)
  int image = 0;            // bitmap resource number of a picture, 0 for none
};

// A text that a dialog's initialisation data puts into a combo box's list when the dialog is
// created, in the order of the entries.
struct DialogInitString {
  int control = 0;
  std::string_view text;
};

struct DialogTemplate {
  int id = 0;
  std::string_view caption;
  int x = 0, y = 0;
  int cx = 0, cy = 0;
  std::string_view font_face;
  int font_points = 0;
  std::uint32_t style = 0;
  std::uint32_t ex_style = 0;
  std::span<const ControlTemplate> controls;
  std::span<const DialogInitString> init_strings;  // empty when the dialog has none
};

// The template with resource number `id` from the program's resources, or nullptr.
const DialogTemplate* FindDialogTemplate(int id);

// An image of the program's resources: the bytes of a Windows bitmap (.bmp) or icon (.ico)
// file with a 16-colour palette, as committed in res/.
enum class ImageKind { kBitmap, kIcon };

struct ImageResource {
  int id = 0;
  ImageKind kind = ImageKind::kBitmap;
  std::span<const std::uint8_t> bytes;
};

// The image with resource number `id`, or nullptr.
const ImageResource* FindImageResource(int id);

}  // namespace win
