// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/framework/icon.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <map>
#include <memory>

#include "platform/framework/dialog_template.h"

namespace win {
namespace {

constexpr int kIconSizePx = 32;

QPixmap DecodeImage(const ImageResource& image) {
  // The format is named, and only it is tried: a reader left to guess (as QPixmap's own
  // loading does, even for a named format) loads every image plug-in there is, the JPEG one
  // with its library, to ask each whether it knows the bytes, on the way to the first window.
  // A bitmap needs none; an icon only the one for icons.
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
