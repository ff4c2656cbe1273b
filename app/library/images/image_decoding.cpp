/*
 * Turns encoded bytes, animation files and raw host pixels into ImageFrames. Encoded bytes go
 * through up to three attempts: the JPEG decoder, the animation reader and finally a single still
 * read. Files are only tried as animations, and none tells the caller to decode them as a still.
 * Sizes the reader reports are checked against the pixel cap before any pixels are read.
 */
#include "app/library/images/image_decoding.h"

#include "app/library/images/display_size.h"
#include "app/library/images/media_image_unavailable.h"
#include "host/media/thumbs/decoders.h"
#include "host/media/thumbs/media_file.h"
#include "host/media/thumbs/picture.h"
#include "host/media/thumbs/thumbnails.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cstring>
#include <optional>

namespace vellora::images {

namespace thumbs = host::thumbs;

namespace {

// Every frame of an animation the reader holds, fitted into `wanted` (none: its own size);
// none when the reader holds a single picture, so that the still decoders take it.
std::optional<ImageFrames> readAnimation(QIODevice& device, std::optional<QSize> wanted) {
  QImageReader reader(&device);
  // QImageReader reports 0 when it cannot tell the count, so only an exact 1 is turned away here;
  // other counts are settled by reading.
  if (!reader.supportsAnimation() || reader.imageCount() == 1) return std::nullopt;
  const QSize own = reader.size();
  if (own.isValid() && !thumbs::withinPixelCap(own.width(), own.height())) {
    throw ImageDecodeError("a imagem passa do limite de pixels");
  }
  // Has to be set before the first read() for the frames to come out scaled.
  if (wanted && own.isValid()) reader.setScaledSize(fitDecodeSize(own, *wanted));
  ImageFrames frames;
  frames.loopCount = reader.loopCount();
  qint64 bytes = 0;
  for (;;) {
    QImage frame = reader.read();
    // A null frame ends the loop at the end of the animation or on a read error; the frames
    // already read are kept.
    if (frame.isNull()) break;
    frame = thumbs::normalised(std::move(frame));
    bytes += frame.sizeInBytes();
    // All frames share the decode budget of one picture.
    if (bytes > thumbs::kMaxDecodeBytes) throw ImageDecodeError("a animação passa do limite");
    frames.frames.append(std::move(frame));
    frames.delaysMs.append(reader.nextImageDelay());
  }
  if (frames.frames.isEmpty()) return std::nullopt;
  // A single frame counts as a still, which carries no delays.
  if (frames.frames.size() == 1) frames.delaysMs.clear();
  return frames;
}

// Judges by the suffix alone, in any letter case, so other files are turned away without being
// opened.
bool mayBeAnimated(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return suffix == u"gif" || suffix == u"webp";
}

}  // namespace

ImageFrames decodeEncoded(const QByteArray& bytes) {
  // The min keeps first() within arrays shorter than 64 bytes. A JPEG this decoder cannot read
  // falls through to Qt's readers below.
  if (thumbs::looksLikeJpeg(QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 64)))) {
    QImage picture = thumbs::decodeJpeg(bytes, thumbs::kMaxSourcePixels);
    if (!picture.isNull()) return ImageFrames::still(std::move(picture));
  }
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  if (auto animation = readAnimation(buffer, std::nullopt)) return std::move(*animation);
  // readAnimation may have moved the position, and the still reader must start at the first byte.
  buffer.seek(0);
  QImageReader reader(&buffer);
  // Applies the orientation stored in the picture when read() runs.
  reader.setAutoTransform(true);
  const QSize own = reader.size();
  if (own.isValid() && !thumbs::withinPixelCap(own.width(), own.height())) {
    throw ImageDecodeError("a imagem passa do limite de pixels");
  }
  QImage picture = reader.read();
  if (picture.isNull()) throw ImageDecodeError("os bytes não são uma imagem legível");
  return ImageFrames::still(thumbs::normalised(std::move(picture)));
}

std::optional<ImageFrames> decodeAnimationFile(const QString& path, QSize wanted) {
  if (!mayBeAnimated(path)) return std::nullopt;
  const std::optional<thumbs::MediaFile> file = thumbs::MediaFile::open(path);
  if (!file) throw ImageDecodeError("o arquivo não pôde ser aberto");
  QFile device;
  // DontCloseHandle keeps QFile from closing the descriptor it borrows from `file`, which is
  // declared first and so outlives `device`.
  if (!device.open(file->descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
    return std::nullopt;
  }
  return readAnimation(device, wanted);
}

ImageFrames fromBgraPixels(qint64 width, qint64 height, const QByteArray& bytes,
                           std::optional<QSize> wanted) {
  // The cap is tested before the product is formed. The length must match exactly: 200 × 100
  // pixels need 80,000 bytes, and neither a shorter nor a longer block is accepted.
  if (width < 1 || height < 1 || !thumbs::withinPixelCap(width, height) ||
      bytes.size() != width * height * 4) {
    throw ImageDecodeError("os pixels do host não batem com o tamanho");
  }
  QImage image(static_cast<int>(width), static_cast<int>(height),
               QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) throw ImageDecodeError("sem memória para os pixels");
  const qint64 row = width * 4;
  for (int y = 0; y < image.height(); ++y) {
    // Copies into the image's own memory through scanLine, so the result does not depend on
    // `bytes` staying alive.
    std::memcpy(image.scanLine(y), bytes.constData() + y * row, static_cast<size_t>(row));
  }
  if (wanted) image = thumbs::scaledTo(image, fitDecodeSize(image.size(), *wanted));
  return ImageFrames::still(std::move(image));
}

}  // namespace vellora::images
