#include "host/media/thumbs/decoders.h"
#include "host/media/thumbs/picture.h"

#include <QFile>
#include <QImageReader>

namespace vellora::host::thumbs {

QImage decodeWithQt(const MediaFile& file, qint64 maxSide) {
  if (maxSide < 1) return {};
  QFile device;
  if (!device.open(file.descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
    return {};
  }
  QImageReader reader(&device);
  reader.setAutoTransform(true);
  const QSize stored = reader.size();
  if (stored.isValid()) {
    if (!withinPixelCap(stored.width(), stored.height())) return {};
    // The scaled size applies before the orientation, which the fit does not depend on.
    if (reader.supportsOption(QImageIOHandler::ScaledSize)) {
      reader.setScaledSize(fitWithin(stored, maxSide));
    }
  }
  QImage image = reader.read();
  if (image.isNull()) return {};
  // Readers that ignore the scaled size (or could not tell the size beforehand) are scaled here.
  image = scaledTo(image, fitWithin(image.size(), maxSide));
  return normalised(std::move(image));
}

}  // namespace vellora::host::thumbs
