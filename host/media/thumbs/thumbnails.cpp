/*
 * Turns a file into JPEG thumbnails or raw pixels. Both entry points run the test hook, reject bad
 * arguments and irregular files, and get one source picture, from the fast decoders first and
 * FFmpeg when those give none. thumbnails() then flattens and compresses that picture once per
 * size, while pixels() copies its rows out. The hook, guarded by its mutex, is the one piece of
 * state here that outlives a call.
 */
#include "host/media/thumbs/thumbnails.h"

#include "host/media/thumbs/decoders.h"
#include "host/media/thumbs/media_file.h"
#include "host/media/thumbs/picture.h"

#include <QPainter>

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace vellora::host::thumbs {

namespace {

std::mutex hookMutex;
std::function<void()> operationHook;

// The hook is copied under the lock and called after it is released, so a hook that blocks or
// replaces itself does not hold up other threads or deadlock.
void runOperationHook() {
  std::function<void()> hook;
  {
    std::lock_guard lock(hookMutex);
    hook = operationHook;
  }
  if (hook) hook();
}

struct TurboCompressorFree {
  void operator()(void* handle) const { tjDestroy(handle); }
};

// Enough of the file's start to tell JPEG and HEIF apart from the rest.
constexpr qint64 kHeaderBytes = 64;

}  // namespace

void setOperationHookForTests(std::function<void()> hook) {
  std::lock_guard lock(hookMutex);
  operationHook = std::move(hook);
}

QImage imageIOThumbnail(const QString& path, qint64 maxSide) {
  if (maxSide < 1) return {};
  const std::optional<MediaFile> file = MediaFile::open(path);
  if (!file) return {};
  const std::optional<QByteArray> header = file->read(0, kHeaderBytes);
  if (!header) return {};
  // Content decides before the name does, so a JPEG named like a raw file is decoded as a JPEG.
  // The raw name is tested before the TIFF header because many raw formats are TIFF files inside,
  // and would otherwise go to the TIFF decoder instead of giving their preview.
  if (looksLikeJpeg(*header)) {
    if (const auto bytes = file->readAll(kMaxInMemoryFileBytes)) {
      QImage picture = decodeJpeg(*bytes, maxSide);
      if (!picture.isNull()) return picture;
    }
    // CMYK and other JPEGs libjpeg-turbo refuses go on to Qt's reader.
  } else if (looksLikeHeif(*header)) {
    // Final even when null: HEIF files skip Qt's reader, and the callers turn to the FFmpeg
    // fallback.
    return decodeHeif(*file, maxSide);
  } else if (isCameraRawName(path)) {
    if (const auto bytes = file->readAll(kMaxInMemoryFileBytes)) {
      QImage picture = decodeRawPreview(*bytes, maxSide, QDeadlineTimer(kFallbackLimit));
      if (!picture.isNull()) return picture;
    }
  } else if (looksLikeTiff(*header)) {
    QImage picture = decodeTiff(*file, maxSide);
    if (!picture.isNull()) return picture;
  }
  return decodeWithQt(*file, maxSide);
}

QImage quickLookThumbnail(const QString& path, qint64 maxSide, std::chrono::milliseconds limit) {
  // Started before the file is opened, so opening and the JPEG check use up part of the limit.
  const QDeadlineTimer deadline(limit);
  const std::optional<MediaFile> file = MediaFile::open(path);
  // FFmpeg's own JPEG decoder would take on a JPEG that ours refused, without their limits.
  if (!file || isRefusedJpeg(*file)) return {};
  return decodeVideoFrame(*file, maxSide, deadline);
}

QImage flatten(const QImage& picture, qint64 maxSide) {
  if (picture.isNull()) return {};
  // Scaling comes before the white is laid under, so the blending touches only the pixels that are
  // kept.
  const QImage scaled = scaledTo(picture, fitWithin(picture.size(), maxSide));
  if (!scaled.hasAlphaChannel()) return scaled.convertToFormat(QImage::Format_RGB32);
  QImage white(scaled.size(), QImage::Format_RGB32);
  if (white.isNull()) return {};
  white.fill(Qt::white);
  QPainter painter(&white);
  painter.drawImage(0, 0, scaled);
  // Painting must be finished before the image is handed back.
  painter.end();
  return white;
}

std::optional<QByteArray> jpeg(const QImage& picture) {
  if (picture.isNull()) return std::nullopt;
  const QImage opaque = picture.format() == QImage::Format_RGB32
                            ? picture
                            : picture.convertToFormat(QImage::Format_RGB32);
  std::unique_ptr<void, TurboCompressorFree> handle(tjInitCompress());
  if (!handle) return std::nullopt;
  // tjBufSize gives the worst case for these dimensions and subsampling, which is what lets
  // TJFLAG_NOREALLOC below forbid the library to replace a buffer that QByteArray owns.
  QByteArray bytes(static_cast<qsizetype>(tjBufSize(opaque.width(), opaque.height(), TJSAMP_420)),
                   Qt::Uninitialized);
  auto* out = reinterpret_cast<unsigned char*>(bytes.data());
  // Goes in as the capacity and comes back as the length written, which the truncate below relies
  // on.
  unsigned long size = static_cast<unsigned long>(bytes.size());
  if (tjCompress2(handle.get(), opaque.constBits(), opaque.width(),
                  static_cast<int>(opaque.bytesPerLine()), opaque.height(), TJPF_BGRX, &out, &size,
                  TJSAMP_420, kJpegQuality, TJFLAG_NOREALLOC) != 0) {
    return std::nullopt;
  }
  bytes.truncate(static_cast<qsizetype>(size));
  return bytes;
}

std::optional<QList<QByteArray>> thumbnails(const QString& path, const QList<qint64>& sizes,
                                            bool video) {
  runOperationHook();
  if (sizes.isEmpty()) return std::nullopt;
  // Decoding for the largest size lets the others be scaled down from it: for 256 and 1024 the
  // file is decoded at 1024 and the 256 is made from that.
  const qint64 largest = *std::max_element(sizes.begin(), sizes.end());
  if (largest < 1) return std::nullopt;
  // Turns away folders and missing files before any decoder runs; MediaFile::open checks again on
  // what it opens.
  if (!isRegularFile(path)) return std::nullopt;
  QImage source = video ? QImage() : imageIOThumbnail(path, largest);
  if (source.isNull()) source = quickLookThumbnail(path, largest);
  if (source.isNull()) return std::nullopt;
  QList<QByteArray> result;
  result.reserve(sizes.size());
  // Repeated sizes give repeated entries. A size below 1 beside a valid one gives a 1 × 1 picture,
  // as fitWithin keeps each side at least 1.
  for (const qint64 size : sizes) {
    const std::optional<QByteArray> bytes = jpeg(flatten(source, size));
    if (!bytes) return std::nullopt;
    result.append(*bytes);
  }
  return result;
}

std::optional<QVariantMap> pixels(const QString& path, qint64 maxPixel) {
  runOperationHook();
  if (maxPixel < 1 || !isRegularFile(path)) return std::nullopt;
  QImage source = imageIOThumbnail(path, maxPixel);
  if (source.isNull()) source = quickLookThumbnail(path, maxPixel);
  if (source.isNull() || source.width() < 1 || source.height() < 1) return std::nullopt;
  // Little-endian 32-bit premultiplied ARGB is blue, green, red, alpha in memory, and 4 bytes
  // per pixel leave no padding at the end of a row.
  const QImage premultiplied = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Computed in qsizetype so that large pictures do not overflow an int: 200 × 100 pixels make
  // rows of 800 bytes and 80000 bytes in all.
  const qsizetype row = qsizetype(premultiplied.width()) * 4;
  QByteArray bytes(row * premultiplied.height(), Qt::Uninitialized);
  for (int y = 0; y < premultiplied.height(); ++y) {
    std::memcpy(bytes.data() + row * y, premultiplied.constScanLine(y), static_cast<size_t>(row));
  }
  return QVariantMap{{QStringLiteral("width"), qint64(premultiplied.width())},
                     {QStringLiteral("height"), qint64(premultiplied.height())},
                     {QStringLiteral("bytes"), bytes}};
}

}  // namespace vellora::host::thumbs
