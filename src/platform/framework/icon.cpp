// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/icon.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>

#include "platform/framework/dialog_template.h"

namespace win {
namespace {

constexpr int kIconSizePx = 32;

// Little-endian fields of the icon file.
std::uint32_t Field(std::span<const std::uint8_t> bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

// The pixels of a bitmap of the program's kind: an info header (`info` onwards) with a palette
// of 1, 4 or 8 bits a pixel and no compression, its rows from `rows` onwards, from the bottom up
// (from the top down for a negative height); for an icon the header's height counts its mask
// too, which follows the rows and makes the pixels it marks transparent. A null image for any
// other kind, which Qt's readers then read.
QImage PaletteImage(std::span<const std::uint8_t> bytes, std::size_t info, std::size_t rows,
                    bool icon) {
  constexpr std::size_t kInfoHeader = 40;
  if (info > bytes.size() || bytes.size() - info < kInfoHeader) return {};
  const std::uint32_t header_size = Field(bytes, info, 4);
  const auto width = static_cast<std::int32_t>(Field(bytes, info + 4, 4));
  auto height = static_cast<std::int32_t>(Field(bytes, info + 8, 4));
  const std::uint32_t bits = Field(bytes, info + 14, 2);
  const std::uint32_t compression = Field(bytes, info + 16, 4);
  std::uint32_t colours = Field(bytes, info + 32, 4);
  const bool top_down = !icon && height < 0 && height > -4096;
  if (top_down) height = -height;
  if (icon) {
    if (height % 2 != 0) return {};
    height /= 2;
  }
  if (header_size != kInfoHeader || width <= 0 || width > 4096 || height <= 0 || height > 4096 ||
      compression != 0 || (bits != 1 && bits != 4 && bits != 8))
    return {};
  if (colours == 0) colours = 1u << bits;
  if (colours > (1u << bits)) return {};
  const std::size_t palette_at = info + header_size;
  if (!icon && rows < palette_at + 4 * colours) return {};
  if (icon) rows = palette_at + 4 * colours;
  const std::size_t colour_stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  const std::size_t mask_stride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
  const std::size_t mask_at = rows + colour_stride * static_cast<std::size_t>(height);
  const std::size_t end = mask_at + (icon ? mask_stride * static_cast<std::size_t>(height) : 0);
  if (bytes.size() < end) return {};

  QImage image(width, height, icon ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    const auto row = static_cast<std::size_t>(top_down ? y : height - 1 - y);
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const auto ux = static_cast<std::size_t>(x);
      const std::size_t bit = ux * bits;
      const std::uint8_t byte = bytes[rows + row * colour_stride + bit / 8];
      const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      const bool clear =
          icon && ((bytes[mask_at + row * mask_stride + ux / 8] >> (7 - ux % 8)) & 1);
      if (clear || index >= colours) {
        // As Qt gives a colour beyond the palette: transparent in an icon, black in a bitmap.
        line[x] = icon ? qRgba(0, 0, 0, 0) : qRgb(0, 0, 0);
        continue;
      }
      const std::size_t entry = palette_at + 4 * index;
      line[x] = qRgb(bytes[entry + 2], bytes[entry + 1], bytes[entry]);
    }
  }
  return image;
}

}  // namespace

QImage ReadPaletteIcon(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kFileHeader = 6, kEntry = 16;
  if (bytes.size() < kFileHeader + kEntry || Field(bytes, 0, 2) != 0 || Field(bytes, 2, 2) != 1 ||
      Field(bytes, 4, 2) == 0)
    return {};
  return PaletteImage(bytes, Field(bytes, kFileHeader + 12, 4), 0, /*icon=*/true);
}

QImage ReadPaletteBitmap(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kFileHeader = 14;
  if (bytes.size() < kFileHeader || bytes[0] != 'B' || bytes[1] != 'M') return {};
  return PaletteImage(bytes, kFileHeader, Field(bytes, 10, 4), /*icon=*/false);
}

namespace {

QPixmap DecodeImage(const ImageResource& image) {
  const QImage own = image.kind == ImageKind::kIcon ? ReadPaletteIcon(image.bytes)
                                                    : ReadPaletteBitmap(image.bytes);
  if (!own.isNull()) return QPixmap::fromImage(own);
  // The format is named, and only it is tried: a reader left to guess (as QPixmap's own
  // loading does, even for a named format) loads every image plug-in there is, the JPEG one
  // with its library, to ask each whether it knows the bytes.
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(image.bytes.data()),
                              static_cast<qsizetype>(image.bytes.size()));
  QBuffer device;
  device.setData(bytes);
  if (!device.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&device, image.kind == ImageKind::kIcon ? "ico" : "bmp");
  reader.setAutoDetectImageFormat(false);
  return QPixmap::fromImage(reader.read());
}

}  // namespace

HICON LoadResourceIcon(int icon_id) {
  // Shared handles, as the window system's icons are: never released.
  static std::map<int, std::unique_ptr<Icon>> loaded;
  if (auto it = loaded.find(icon_id); it != loaded.end()) return it->second.get();
  const ImageResource* image = FindImageResource(icon_id);
  if (!image) return nullptr;
  QPixmap pixmap = DecodeImage(*image);
  if (pixmap.isNull()) return nullptr;
  if (pixmap.size() != QSize(kIconSizePx, kIconSizePx))
    pixmap = pixmap.scaled(kIconSizePx, kIconSizePx, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  auto [it, inserted] = loaded.emplace(icon_id, std::make_unique<Icon>(std::move(pixmap)));
  return it->second.get();
}

QPixmap LoadResourceBitmap(int image_id) {
  // Decoded once: a dialog made for every run (the busy window) shows the same picture each
  // time, and a pixmap is shared, not copied.
  static std::map<int, QPixmap> decoded;
  if (auto it = decoded.find(image_id); it != decoded.end()) return it->second;
  const ImageResource* image = FindImageResource(image_id);
  if (!image) return QPixmap();
  return decoded.emplace(image_id, DecodeImage(*image)).first->second;
}

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON:
      return kIconSizePx;
    default:
      return 0;
  }
}

}  // namespace win
