#include "host/media/probe/media_probe.h"
#include "host/media/thumbs/decoders.h"
#include "host/media/thumbs/jpeg_markers.h"
#include "host/media/thumbs/picture.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>
#include <mutex>

namespace vellora::host::thumbs {

namespace {

// How long reading the orientation may take; the probe reads the same tag with its own.
constexpr std::chrono::seconds kOrientationDeadline{5};

// Qt refuses any picture above its allocation limit (128 MB by default, which a 48-megapixel
// scan exceeds); ours is the decode cap. The limit is the process's, shared by every reader.
void raiseAllocationLimitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    QImageReader::setAllocationLimit(static_cast<int>(kMaxDecodeBytes / (1024 * 1024)));
  });
}

}  // namespace

QImage decodeWithQt(const MediaFile& file, qint64 maxSide) {
  if (maxSide < 1) return {};
  // The JPEGs libjpeg-turbo refused come here (CMYK), and refused ones must stay refused:
  // Qt's reader has no scan limit and sizes no coefficient buffer before it takes it.
  if (isRefusedJpeg(file)) return {};
  raiseAllocationLimitOnce();
  QFile device;
  if (!device.open(file.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
    return {};
  }
  // The orientation comes from the EXIF tag exactly as the probe reports it, so that the
  // picture and the probe's width, height and orientation agree for every format (Qt's PNG
  // and WebP readers ignore the tag). Without one, Qt's own reading of the file stands.
  const std::optional<int> orientation =
      media::storedOrientation(file.descriptor(), QDeadlineTimer(kOrientationDeadline));
  QImageReader reader(&device);
  reader.setAutoTransform(!orientation.has_value());
  const QSize stored = reader.size();
  if (stored.isValid()) {
    if (!withinPixelCap(stored.width(), stored.height())) return {};
    // A picture of 16 bits a channel is decoded at 8 bytes a pixel.
    const QImage::Format format = reader.imageFormat();
    const qint64 bytesPerPixel =
        format == QImage::Format_Invalid
            ? 4
            : std::max<qint64>(4, QImage::toPixelFormat(format).bitsPerPixel() / 8);
    if (qint64{stored.width()} * stored.height() > kMaxDecodeBytes / bytesPerPixel) return {};
    // The scaled size applies before the orientation, which the fit does not depend on.
    if (reader.supportsOption(QImageIOHandler::ScaledSize)) {
      reader.setScaledSize(fitWithin(stored, maxSide));
    }
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  // Readers that ignore the scaled size (or could not tell the size beforehand) are scaled here.
  image = scaledTo(image, fitWithin(image.size(), maxSide));
  if (orientation) image = oriented(image, *orientation);
  return normalised(std::move(image));
}

}  // namespace vellora::host::thumbs
