// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/dialog_units.h"

#include <cstdint>

namespace win {

namespace {
// The letters whose advance gives the average character width of a dialog font.
constexpr int kAverageWidthLetterCount = 52;
constexpr int kHorizontalUnitsPerBaseWidth = 4;
constexpr int kVerticalUnitsPerBaseHeight = 8;
}  // namespace

DialogBaseUnits BaseUnitsFromFontMetrics(int advance_of_52_letters_px, int font_height_px) {
  // Half of 52 is added to round: an advance of 337 gives width 6, 338 gives 7.
  return {(advance_of_52_letters_px + kAverageWidthLetterCount / 2) / kAverageWidthLetterCount,
          font_height_px};
}

int MulDivRounded(int a, int b, int c) {
  if (c == 0) return 0;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  // The sign of c moves to the numerator, leaving a positive divisor; c is widened first because
  // the lowest int has no int negation.
  const std::int64_t divisor = c < 0 ? -static_cast<std::int64_t>(c) : c;
  const std::int64_t numerator = c < 0 ? -product : product;
  const std::int64_t half = divisor / 2;
  // Integer division truncates towards zero, so a negative value is rounded by its magnitude: -18
  // / 4 becomes -((18 + 2) / 4) = -5.
  const std::int64_t rounded =
      numerator >= 0 ? (numerator + half) / divisor : -((-numerator + half) / divisor);
  return static_cast<int>(rounded);
}

int DialogUnitsToPixelsX(int dialog_units, DialogBaseUnits units) {
  return MulDivRounded(dialog_units, units.width, kHorizontalUnitsPerBaseWidth);
}

int DialogUnitsToPixelsY(int dialog_units, DialogBaseUnits units) {
  return MulDivRounded(dialog_units, units.height, kVerticalUnitsPerBaseHeight);
}

// Rounding corner and size apart can shift the far edge: at width 6, x = 1 and cx = 1 give 2 + 2 =
// 4, while 2 units convert to 3.
PixelRect DialogRectToPixels(int x, int y, int cx, int cy, DialogBaseUnits units) {
  return {DialogUnitsToPixelsX(x, units), DialogUnitsToPixelsY(y, units),
          DialogUnitsToPixelsX(cx, units), DialogUnitsToPixelsY(cy, units)};
}

}  // namespace win
