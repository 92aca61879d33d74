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

}  // namespace

QImage ReadPaletteIcon(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kFileHeader = 6, kEntry = 16, kInfoHeader = 40;
  if (bytes.size() < kFileHeader + kEntry || Field(bytes, 0, 2) != 0 || Field(bytes, 2, 2) != 1 ||
      Field(bytes, 4, 2) == 0)
    return {};
  const std::size_t offset = Field(bytes, kFileHeader + 12, 4);
  if (offset > bytes.size() || bytes.size() - offset < kInfoHeader) return {};
  const std::span<const std::uint8_t> dib = bytes.subspan(offset);
  const std::uint32_t header_size = Field(dib, 0, 4);
  const auto width = static_cast<std::int32_t>(Field(dib, 4, 4));
  const auto double_height = static_cast<std::int32_t>(Field(dib, 8, 4));
  const std::uint32_t bits = Field(dib, 14, 2);
  const std::uint32_t compression = Field(dib, 16, 4);
  std::uint32_t colours = Field(dib, 32, 4);
  if (header_size != kInfoHeader || width <= 0 || width > 256 || double_height <= 0 ||
      double_height % 2 != 0 || double_height / 2 > 256 || compression != 0 ||
      (bits != 1 && bits != 4 && bits != 8))
    return {};
  const int height = double_height / 2;
  if (colours == 0) colours = 1u << bits;
  if (colours > (1u << bits)) return {};
  const std::size_t colour_stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  const std::size_t mask_stride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
  const std::size_t palette_at = header_size;
  const std::size_t colours_at = palette_at + 4 * colours;
  const std::size_t mask_at = colours_at + colour_stride * static_cast<std::size_t>(height);
  if (dib.size() < mask_at + mask_stride * static_cast<std::size_t>(height)) return {};

  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    // Rows are kept from the bottom up.
    const std::size_t row = static_cast<std::size_t>(height - 1 - y);
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const auto ux = static_cast<std::size_t>(x);
      const std::size_t bit = ux * bits;
      const std::uint8_t byte = dib[colours_at + row * colour_stride + bit / 8];
      const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      const bool clear = (dib[mask_at + row * mask_stride + ux / 8] >> (7 - ux % 8)) & 1;
      if (clear || index >= colours) {
        line[x] = qRgba(0, 0, 0, 0);
        continue;
      }
      const std::size_t entry = palette_at + 4 * index;
      line[x] = qRgb(dib[entry + 2], dib[entry + 1], dib[entry]);
    }
  }
  return image;
}

namespace {

QPixmap DecodeImage(const ImageResource& image) {
  if (image.kind == ImageKind::kIcon) {
    const QImage icon = ReadPaletteIcon(image.bytes);
    if (!icon.isNull()) return QPixmap::fromImage(icon);
  }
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
