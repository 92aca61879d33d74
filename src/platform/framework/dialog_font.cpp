// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/dialog_font.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

namespace win {
namespace {

constexpr int kScreenDotsPerInch = 96;
constexpr int kPointsPerInch = 72;
constexpr const char* kClassicStandIn = "DejaVu Sans Condensed";
constexpr const char* kClassicFallback = "DejaVu Sans";

// The face compares without regard to case but the size must match exactly, so the classic face at
// another size takes the measured path.
bool IsClassicFont(std::string_view face, int points) {
  return QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size()))
                 .compare(QString::fromUtf8(kClassicDialogFace.data(),
                                            static_cast<qsizetype>(kClassicDialogFace.size())),
                          Qt::CaseInsensitive) == 0 &&
         points == kClassicDialogPoints;
}

int PointsToPixels(int points) {
  // Adding half the divisor before the integer division rounds to the nearest pixel: 8 points give
  // (768 + 36) / 72 = 11.
  return (points * kScreenDotsPerInch + kPointsPerInch / 2) / kPointsPerInch;
}

}  // namespace

QFont DialogFont(std::string_view face, int points) {
  QFont font;
  if (IsClassicFont(face, points) || face.empty()) {
    font.setFamilies({QString::fromLatin1(kClassicStandIn), QString::fromLatin1(kClassicFallback)});
  } else {
    font.setFamily(QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size())));
  }
  // A pixel size keeps the font independent of the screen's actual resolution; zero or negative
  // points count as 8.
  font.setPixelSize(PointsToPixels(points > 0 ? points : kClassicDialogPoints));
  font.setStyleHint(QFont::SansSerif);
  return font;
}

DialogBaseUnits MeasuredBaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  // These must stay 52 letters, the count BaseUnitsFromFontMetrics divides the advance by.
  const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return BaseUnitsFromFontMetrics(metrics.horizontalAdvance(letters), metrics.height());
}

DialogBaseUnits TemplateBaseUnits(std::string_view face, int points) {
  if (IsClassicFont(face, points) || face.empty()) return kClassicDialogBaseUnits;
  return MeasuredBaseUnits(DialogFont(face, points));
}

}  // namespace win
