// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog units and pixels.
//
// Templates give positions and sizes in dialog units, which follow the dialog font: a
// horizontal unit is a quarter of the font's average character width, a vertical unit an
// eighth of its height. The average width is the one the Windows dialog manager uses (the
// advance of the 52 letters A-Z a-z, rounded), not Qt's averageCharWidth(). Each coordinate is
// converted on its own and rounded to the nearest pixel, halves away from zero, as
// MapDialogRect does.
//
// Plain arithmetic without Qt, so that the layout rules are tested as tables.
#pragma once

namespace win {

struct DialogBaseUnits {
  int width = 0;   // pixels per 4 horizontal dialog units
  int height = 0;  // pixels per 8 vertical dialog units

  bool operator==(const DialogBaseUnits&) const = default;
};

// The base units of the classic dialog font, "MS Sans Serif" 8 pt at 96 dots per inch. The
// program's templates were laid out for them.
inline constexpr DialogBaseUnits kClassicDialogBaseUnits{6, 13};

// Base units from a font's metrics: `advance_of_52_letters_px` is the width of the string
// "ABC...XYZabc...xyz", `font_height_px` the font's height (ascent + descent).
DialogBaseUnits BaseUnitsFromFontMetrics(int advance_of_52_letters_px, int font_height_px);

// (a * b) / c rounded to the nearest integer, halves away from zero; 0 when c is 0.
int MulDivRounded(int a, int b, int c);

int DialogUnitsToPixelsX(int dialog_units, DialogBaseUnits units);
int DialogUnitsToPixelsY(int dialog_units, DialogBaseUnits units);

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool operator==(const PixelRect&) const = default;
};

// A rectangle given by its corner and size in dialog units, in pixels: corner and size are
// converted each on its own, as the dialog manager creates a template's controls.
PixelRect DialogRectToPixels(int x, int y, int cx, int cy, DialogBaseUnits units);

}  // namespace win
