/*
 * Pure helpers for a picture's way through a decoder: check the stored size against the cap, work
 * out the target size, scale, turn upright, and convert to plain sRGB. They keep no state between
 * calls.
 */
#include "host/media/thumbs/picture.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace vellora::host::thumbs {

bool withinPixelCap(qint64 width, qint64 height) {
  // Dividing avoids a product that could overflow, and gives the same answer: at height 20000 the
  // widest allowed is 12500.
  return width > 0 && height > 0 && width <= kMaxSourcePixels / height;
}

QSize fitWithin(QSize size, qint64 maxSide) {
  const qint64 longer = std::max(size.width(), size.height());
  if (longer <= 0) return size;
  const double k =
      maxSide < longer ? static_cast<double>(maxSide) / static_cast<double>(longer) : 1.0;
  // For 6000 × 4000 and 256, k is about 0.0427 and the result 256 × 171. A side that rounds to 0,
  // as in 5000 × 2, becomes 1.
  const auto side = [k](int length) {
    const double scaled = std::round(length * k);  // halves away from zero
    return scaled < 1.0 ? 1 : static_cast<int>(scaled);
  };
  return {side(size.width()), side(size.height())};
}

QImage scaledTo(const QImage& image, QSize size) {
  if (image.size() == size) return image;
  return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage oriented(const QImage& image, int orientation) {
  // Orientation n tells how the stored picture must be turned to stand upright: 2 and 4
  // mirror, 3 turns half way, 6 and 8 a quarter clockwise and anticlockwise, 5 and 7 mirror
  // and then turn.
  switch (orientation) {
    case 2:
      return image.mirrored(true, false);
    case 3:
      return image.transformed(QTransform().rotate(180));
    case 4:
      return image.mirrored(false, true);
    case 5:
      // The order matters: turning before mirroring would give orientation 7's result.
      return image.mirrored(true, false).transformed(QTransform().rotate(270));
    case 6:
      return image.transformed(QTransform().rotate(90));
    case 7:
      return image.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8:
      return image.transformed(QTransform().rotate(270));
    default:
      return image;
  }
}

QImage normalised(QImage image, const QColorSpace& colorSpace) {
  if (image.isNull()) return image;
  // This only labels the pixels, replacing a colour space the image already had; the conversion
  // comes below.
  if (colorSpace.isValid()) image.setColorSpace(colorSpace);
  const QImage::Format target =
      image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  if (image.format() != target) image.convertTo(target);
  const QColorSpace own = image.colorSpace();
  if (own.isValid() && own != QColorSpace(QColorSpace::SRgb)) {
    image.convertToColorSpace(QColorSpace::SRgb);
  }
  // The pixels now count as sRGB, so the label goes; pictures that came without one keep their
  // values.
  image.setColorSpace(QColorSpace());
  return image;
}

}  // namespace vellora::host::thumbs
