// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFontInfo>

#include "platform/framework/dialog_font.h"
#include "platform/framework/dialog_units.h"

namespace {

using win::DialogBaseUnits;

// Pins the arithmetic that turns a dialog template's units into pixels. Font metrics give the base
// units: the advance of the 52 letters divided by 52, and the height unchanged. A horizontal unit
// is then a quarter of the base width, a vertical one an eighth of the base height, both rounded
// to whole pixels. The last tests tie template fonts to the classic 6 by 13 base that the pixel
// expectations rest on.
TEST(DialogBaseUnits, AverageWidthOfTheFiftyTwoLettersIsRoundedLikeWindows) {
  struct Case {
    int advance_px;
    int height_px;
    DialogBaseUnits expected;
  };
  const Case cases[] = {
      {312, 13, {6, 13}},  // exactly 6 per letter
      {285, 13, {5, 13}},  // 5.48 rounds down
      {286, 13, {6, 13}},  // 5.5: halves go up
      {337, 13, {6, 13}},  // 6.48
      {338, 13, {7, 13}},  // 6.5
      {353, 13, {7, 13}},  // DejaVu Sans at 11 px
      {317, 13, {6, 13}},  // DejaVu Sans Condensed at 11 px
      {0, 0, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(win::BaseUnitsFromFontMetrics(c.advance_px, c.height_px), c.expected)
        << "advance " << c.advance_px;
}

TEST(DialogUnits, ConvertWithTheBaseUnitsRoundingHalvesAwayFromZero) {
  struct Case {
    int dialog_units;
    int x_px;  // with base width 6
    int y_px;  // with base height 13
  };
  // Negative units mirror positive ones: -1 across is -6/4 = -1.5 and must give -2, where rounding
  // halves upwards would give -1.
  const Case cases[] = {
      {0, 0, 0},    {1, 2, 2},                                       // 1.5 and 1.625
      {2, 3, 3},    {4, 6, 7},                                       // 6 and 6.5
      {10, 15, 16}, {14, 21, 23},                                    // 16.25 and 22.75
      {50, 75, 81}, {185, 278, 301}, {356, 534, 579}, {-1, -2, -2},  // -1.5 and -1.625
      {-3, -5, -5},                                                  // -4.5 and -4.875
  };
  const DialogBaseUnits classic = win::kClassicDialogBaseUnits;
  for (const Case& c : cases) {
    EXPECT_EQ(win::DialogUnitsToPixelsX(c.dialog_units, classic), c.x_px) << c.dialog_units;
    EXPECT_EQ(win::DialogUnitsToPixelsY(c.dialog_units, classic), c.y_px) << c.dialog_units;
  }
}

// Left is 129 * 6 / 4 = 193.5, so 194; top is 7 * 13 / 8 = 11.375, so 11; height is 14 * 13 / 8 =
// 22.75, so 23.
TEST(DialogUnits, ClassicButtonIsSeventyFiveByTwentyThreePixels) {
  EXPECT_EQ(win::DialogRectToPixels(129, 7, 50, 14, win::kClassicDialogBaseUnits),
            (win::PixelRect{194, 11, 75, 23}));
}

TEST(DialogUnits, MulDivRoundsAndSurvivesLargeProductsAndZeroDivisor) {
  EXPECT_EQ(win::MulDivRounded(7, 1, 2), 4);
  EXPECT_EQ(win::MulDivRounded(-7, 1, 2), -4);
  EXPECT_EQ(win::MulDivRounded(7, 1, -2), -4);
  // The product, 6,000,000,000, exceeds 32 bits although the quotient fits, so the multiplication
  // needs a wider type.
  EXPECT_EQ(win::MulDivRounded(1'000'000'000, 6, 4), 1'500'000'000);
  // A zero divisor yields 0 here, whereas the Windows MulDiv returns -1.
  EXPECT_EQ(win::MulDivRounded(5, 3, 0), 0);
}

TEST(DialogFont, ClassicTemplateFontKeepsClassicBaseUnits) {
  EXPECT_EQ(win::TemplateBaseUnits("MS Sans Serif", 8), win::kClassicDialogBaseUnits);
  // Face names match regardless of case.
  EXPECT_EQ(win::TemplateBaseUnits("ms sans serif", 8), win::kClassicDialogBaseUnits);
}

TEST(DialogFont, StandInFaceMeasuresTheClassicBaseUnits) {
  const QFont font = win::DialogFont("MS Sans Serif", 8);
  // QFontInfo reports the face actually used, not the one requested; a substitute's metrics would
  // make the checks below meaningless.
  if (QFontInfo(font).family() != QStringLiteral("DejaVu Sans Condensed"))
    GTEST_SKIP() << "DejaVu Sans Condensed is not installed (fonts-dejavu-extra)";
  EXPECT_EQ(font.pixelSize(), 11);
  EXPECT_EQ(win::MeasuredBaseUnits(font), win::kClassicDialogBaseUnits);
}

}  // namespace
