// SPDX-License-Identifier: GPL-3.0-or-later
// Icons of the program's resources as Qt pixmaps (behind the HICON handles of wnd.h).
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <cstdint>
#include <span>

#include "platform/framework/wnd.h"

namespace win {

class Icon {
 public:
  explicit Icon(QPixmap pixmap) : pixmap_(std::move(pixmap)), icon_(pixmap_) {}
  // The image at its full size (SM_CXICON x SM_CYICON).
  const QPixmap& pixmap() const { return pixmap_; }
  const QIcon& icon() const { return icon_; }

 private:
  QPixmap pixmap_;
  QIcon icon_;
};

// Icon `icon_id` of the program's resources, loaded once and kept for the life of the process;
// null when there is none or it cannot be decoded.
HICON LoadResourceIcon(int icon_id);
// Bitmap `image_id` of the program's resources; a null pixmap when there is none.
QPixmap LoadResourceBitmap(int image_id);

// The first image of the icon file `bytes` when its colours come from a palette (1, 4 or 8 bits
// a pixel), with the transparency of its mask, as Qt's reader for icons gives it; a null image
// for any other kind, which that reader then reads. The program's icons are read here because
// that reader is a plug-in, to be loaded on the way to the first window only for them.
QImage ReadPaletteIcon(std::span<const std::uint8_t> bytes);
// The same for the bitmap file `bytes` (uncompressed, with a palette): as Qt's reader gives it.
// Qt reads bitmaps itself, but looks through the image plug-ins' descriptions first.
QImage ReadPaletteBitmap(std::span<const std::uint8_t> bytes);

}  // namespace win
