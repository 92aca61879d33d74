// SPDX-License-Identifier: GPL-3.0-or-later
// The font of a dialog template and its base units, on Qt.
//
// The templates ask for "MS Sans Serif" 8 pt, which does not exist here. It is drawn with
// "DejaVu Sans Condensed" at 11 pixels (8 pt at 96 dots per inch), whose metrics give the
// classic base units 6 x 13 as Windows computes them; where that face is missing the nearest
// DejaVu face stands in. Either way the classic font keeps the classic base units 6 x 13 (fixed,
// not measured), so every template keeps the layout it was designed with on any machine. Other
// faces and sizes get the base units their Qt font measures.
#pragma once

#include <QFont>
#include <string_view>

#include "platform/framework/dialog_units.h"

namespace win {

inline constexpr std::string_view kClassicDialogFace = "MS Sans Serif";
inline constexpr int kClassicDialogPoints = 8;

QFont DialogFont(std::string_view face, int points);
// What Windows computes from `font`: the 52-letter advance and the height.
DialogBaseUnits MeasuredBaseUnits(const QFont& font);
// The base units a template with this font is laid out with.
DialogBaseUnits TemplateBaseUnits(std::string_view face, int points);

}  // namespace win
