// SPDX-License-Identifier: GPL-3.0-or-later
// The other resources the panel's program carries: the preferences and busy-window templates,
// the two bitmaps and the icon.
#include <gtest/gtest.h>
#include <QImage>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/framework/dialog_template.h"

namespace {

using namespace win;

TEST(PreferencesTemplate, HoldsItsNineControlsInTabOrder) {
  const DialogTemplate* t = FindDialogTemplate(134);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->caption, "Einstellungen");
  EXPECT_EQ(t->cx, 186);
  EXPECT_EQ(t->cy, 66);
  EXPECT_EQ(t->font_face, "MS Sans Serif");
  EXPECT_EQ(t->font_points, 8);
  EXPECT_EQ(t->style, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT);

  // The style is given without WS_VISIBLE, which the loop adds to each row.
  struct Row {
    int id;
    ControlKind kind;
    const char* text;
    int x, y, cx, cy;
    std::uint32_t style;
  };
  // The rows stand in template order, and the loop compares them by position, so moving a control
  // fails the test even if nothing else changes. The rows with -1 are the labels, which no code
  // can look up by number. The combo box's height of 65 includes its dropped-down list.
  const Row rows[] = {
      {1, ControlKind::kButton, "OK", 129, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {2, ControlKind::kButton, "Abbrechen", 129, 24, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
      {1009, ControlKind::kComboBox, "", 5, 15, 48, 65, CBS_DROPDOWN | WS_VSCROLL},
      {-1, ControlKind::kStatic, "Portadresse", 5, 5, 40, 8, SS_LEFT | WS_GROUP},
      {1005, ControlKind::kEdit, "", 5, 45, 40, 14, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
      {-1, ControlKind::kStatic, "Timeout-Zähler", 5, 35, 48, 8, SS_LEFT | WS_GROUP},
      {1016, ControlKind::kEdit, "", 65, 45, 40, 14, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP},
      {-1, ControlKind::kStatic, "Korrektur", 65, 35, 30, 8, SS_LEFT | WS_GROUP},
      {1018, ControlKind::kButton, "Signalton", 130, 45, 45, 10, BS_AUTOCHECKBOX | WS_TABSTOP},
  };
  // The loop reads the template's controls up to the number of rows, so a shorter template must
  // stop the test here.
  ASSERT_EQ(t->controls.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i + 1);
    const ControlTemplate& c = t->controls[i];
    EXPECT_EQ(c.id, rows[i].id);
    EXPECT_EQ(c.kind, rows[i].kind);
    EXPECT_EQ(c.text, rows[i].text);
    EXPECT_EQ(c.x, rows[i].x);
    EXPECT_EQ(c.y, rows[i].y);
    EXPECT_EQ(c.cx, rows[i].cx);
    EXPECT_EQ(c.cy, rows[i].cy);
    EXPECT_EQ(c.style, rows[i].style | WS_VISIBLE);
  }
}

TEST(PreferencesTemplate, FillsThePortListInItsOrder) {
  const DialogTemplate* t = FindDialogTemplate(134);
  ASSERT_NE(t, nullptr);
  std::vector<std::string> list;
  for (const DialogInitString& entry : t->init_strings) {
    // Each start string names the control it fills; all of them must go to the combo box.
    // Comparing vectors afterwards fixes both the number of entries and their order.
    EXPECT_EQ(entry.control, 1009);
    list.emplace_back(entry.text);
  }
  EXPECT_EQ(list, (std::vector<std::string>{"0x3BC", "0x378", "0x278", "0x338", "0x238"}));
}

TEST(BusyWindowTemplate, IsACaptionlessPopupWithACentredPicture) {
  const DialogTemplate* t = FindDialogTemplate(139);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->caption, "");
  EXPECT_EQ(t->cx, 50);
  EXPECT_EQ(t->cy, 50);
  EXPECT_EQ(t->style, WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT);
  // A single caption or system menu bit in the style would make this result nonzero.
  EXPECT_EQ(t->style & (WS_CAPTION | WS_SYSMENU), 0u);
  ASSERT_EQ(t->controls.size(), 1u);
  const ControlTemplate& picture = t->controls[0];
  EXPECT_EQ(picture.id, IDC_STATIC);
  EXPECT_EQ(picture.kind, ControlKind::kStatic);
  // A margin of 2 units and a size of 46 leave 2 units on the far side of the 50-unit window, so
  // the picture is centred in both directions.
  EXPECT_EQ(picture.x, 2);
  EXPECT_EQ(picture.y, 2);
  EXPECT_EQ(picture.cx, 46);
  EXPECT_EQ(picture.cy, 46);
  EXPECT_EQ(picture.style, WS_VISIBLE | SS_BITMAP | SS_CENTERIMAGE | WS_BORDER);
  // This is the number of the 64 x 64 bitmap checked with the program's images below.
  EXPECT_EQ(picture.image, 138);
}

TEST(Templates, UnknownNumbersHaveNone) {
  // Both lookups answer an unknown number with null. Besides zero, the test takes the neighbours
  // of numbers in use: 103 follows the panel's template 102, and 130 the icon 129.
  EXPECT_EQ(FindDialogTemplate(0), nullptr);
  EXPECT_EQ(FindDialogTemplate(103), nullptr);
  EXPECT_EQ(FindImageResource(0), nullptr);
  EXPECT_EQ(FindImageResource(130), nullptr);
}

struct ImageCase {
  int id;
  ImageKind kind;
  const char* format;
  int width;
  int height;
};

// GoogleTest finds this overload through the type's namespace and uses it to show the parameter,
// for example as "BMP 132", instead of its raw bytes.
void PrintTo(const ImageCase& c, std::ostream* out) {
  *out << c.format << ' ' << c.id;
}

class ProgramImages : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ProgramImages, AreSixteenColourImagesOfTheirSize) {
  const ImageCase& c = GetParam();
  const ImageResource* image = FindImageResource(c.id);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->id, c.id);
  EXPECT_EQ(image->kind, c.kind);
  // The format is passed explicitly, so the data must decode as that type. Data that does not
  // gives a null image, which the next check catches.
  const QImage decoded = QImage::fromData(reinterpret_cast<const uchar*>(image->bytes.data()),
                                          static_cast<int>(image->bytes.size()), c.format);
  ASSERT_FALSE(decoded.isNull());
  EXPECT_EQ(decoded.size(), QSize(c.width, c.height));
  // Four bits a pixel in the file: bit count at offset 28 of the bitmap header, after the
  // 14-byte file header of a bitmap or the 22-byte directory of an icon.
  const std::size_t header = c.kind == ImageKind::kBitmap ? 14 : 22;
  // Keeps the read of the bit count below within the data.
  ASSERT_GT(image->bytes.size(), header + 16);
  // This is byte 28 of a bitmap and byte 36 of an icon, the low byte of a little-endian 16-bit
  // field.
  EXPECT_EQ(image->bytes[header + 14], 4) << "bits per pixel";
  // At most sixteen colours in use.
  QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
  // With alpha in each pixel value, a transparent pixel of the icon counts apart from an opaque
  // one of the same colour.
  std::set<QRgb> colours;
  for (int y = 0; y < argb.height(); ++y)
    for (int x = 0; x < argb.width(); ++x) colours.insert(argb.pixel(x, y));
  EXPECT_LE(colours.size(), 17u);  // sixteen and, for the icon, transparent
  EXPECT_GT(colours.size(), 3u) << "artwork, not a blank";
}

// Bitmap 138 is the busy window's picture.
INSTANTIATE_TEST_SUITE_P(Resources, ProgramImages,
                         ::testing::Values(ImageCase{132, ImageKind::kBitmap, "BMP", 75, 75},
                                           ImageCase{138, ImageKind::kBitmap, "BMP", 64, 64},
                                           ImageCase{129, ImageKind::kIcon, "ICO", 32, 32}));

}  // namespace
