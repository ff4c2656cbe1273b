// Large TIFF scans, read row by row with libtiff and averaged down while they are read: the
// full picture never exists in memory (Qt's reader decodes it whole, through libtiff's slow
// per-pixel RGBA path, and refuses it above its allocation limit). Layouts other than the
// common ones are left to Qt's reader.

#include "host/media/probe/media_probe.h"
#include "host/media/thumbs/decoders.h"
#include "host/media/thumbs/picture.h"

#include <tiffio.h>

#include <QColorSpace>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

namespace vellora::host::thumbs {

namespace {

// No single allocation inside libtiff may exceed this (a compressed strip, say); such files
// go to Qt's reader, which has its own limit.
constexpr tmsize_t kMaxLibtiffAllocation = 256 * 1024 * 1024;
constexpr std::chrono::seconds kTiffOrientationDeadline{5};

// libtiff reads through these, by offset, so that the descriptor's own position is never
// moved and the file is never mapped (a mapped file cut short ends the process).
struct Source {
  int fd;
  toff_t size;
  toff_t position = 0;

  static tmsize_t read(thandle_t self, void* buffer, tmsize_t count) {
    auto* source = static_cast<Source*>(self);
    tmsize_t done = 0;
    while (done < count) {
      const ssize_t got =
          ::pread(source->fd, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done),
                  static_cast<off_t>(source->position + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += got;
    }
    source->position += static_cast<toff_t>(done);
    return done;
  }
  static tmsize_t write(thandle_t, void*, tmsize_t) { return 0; }
  static toff_t seek(thandle_t self, toff_t offset, int whence) {
    auto* source = static_cast<Source*>(self);
    const auto signedOffset = static_cast<std::int64_t>(offset);
    std::int64_t target = signedOffset;
    if (whence == SEEK_CUR) target += static_cast<std::int64_t>(source->position);
    if (whence == SEEK_END) target += static_cast<std::int64_t>(source->size);
    if (target < 0) return static_cast<toff_t>(-1);
    source->position = static_cast<toff_t>(target);
    return source->position;
  }
  static int close(thandle_t) { return 0; }
  static toff_t sizeOf(thandle_t self) { return static_cast<Source*>(self)->size; }
  static int map(thandle_t, void**, toff_t*) { return 0; }
  static void unmap(thandle_t, void*, toff_t) {}
};

int quiet(TIFF*, void*, const char*, const char*, va_list) {
  return 1;  // handled: the host writes no log
}

struct TiffClose {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// Sums of the stored pixels that fall into each output pixel of one output row.
struct RowSums {
  std::vector<quint64> red, green, blue, alpha, count;
  explicit RowSums(int width) : red(width), green(width), blue(width), alpha(width), count(width) {}
  void clear() {
    for (auto* sums : {&red, &green, &blue, &alpha, &count})
      std::fill(sums->begin(), sums->end(), 0);
  }
};

}  // namespace

bool looksLikeTiff(QByteArrayView header) {
  return header.size() >= 4 && (header.first(4) == QByteArrayView("II*\0", 4) ||
                                header.first(4) == QByteArrayView("MM\0*", 4));
}

QImage decodeTiff(const MediaFile& file, qint64 maxSide) {
  if (maxSide < 1) return {};
  Source source{file.descriptor(), static_cast<toff_t>(file.size())};
  std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                           &TIFFOpenOptionsFree);
  if (!options) return {};
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxLibtiffAllocation);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &quiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &quiet, nullptr);
  // "m": never map the file.
  std::unique_ptr<TIFF, TiffClose> tiff(TIFFClientOpenExt(
      "tiff", "rm", &source, &Source::read, &Source::write, &Source::seek, &Source::close,
      &Source::sizeOf, &Source::map, &Source::unmap, options.get()));
  if (!tiff) return {};

  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bits = 0;
  uint16_t samples = 0;
  uint16_t photometric = 0;
  uint16_t planar = 0;
  uint16_t sampleFormat = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
      !TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric)) {
    return {};
  }
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &sampleFormat);
  if (!withinPixelCap(width, height)) return {};
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK && (samples == 1 || samples == 2);
  const bool rgb = photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4);
  if ((!grey && !rgb) || (bits != 8 && bits != 16) || planar != PLANARCONFIG_CONTIG ||
      sampleFormat != SAMPLEFORMAT_UINT || TIFFIsTiled(tiff.get())) {
    return {};
  }
  // A fourth (or second) sample is alpha only when the file says so.
  bool hasAlpha = false;
  bool associated = false;
  if (samples == 2 || samples == 4) {
    uint16_t extraCount = 0;
    uint16_t* extra = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra) && extraCount >= 1) {
      hasAlpha = extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA;
      associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }
  }
  QColorSpace colorSpace;
  uint32_t iccSize = 0;
  void* icc = nullptr;
  if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc != nullptr) {
    colorSpace = QColorSpace::fromIccProfile(
        QByteArray(static_cast<const char*>(icc), static_cast<qsizetype>(iccSize)));
  }

  // Each output pixel averages a square of k × k stored ones, k as large as leaves the
  // picture no smaller than the wanted size; the rest of the way is a smooth scale.
  const QSize target = fitWithin(QSize(int(width), int(height)), maxSide);
  const int k = std::max(
      1, int(std::min(width / uint32_t(target.width()), height / uint32_t(target.height()))));
  const int outWidth = int((width + k - 1) / k);
  const int outHeight = int((height + k - 1) / k);
  QImage reduced(outWidth, outHeight, QImage::Format_ARGB32_Premultiplied);
  if (reduced.isNull()) return {};
  const tmsize_t rowBytes = TIFFScanlineSize(tiff.get());
  if (rowBytes < tmsize_t(width) * samples * (bits / 8)) return {};
  std::vector<uint8_t> row(static_cast<std::size_t>(rowBytes));
  RowSums sums(outWidth);
  const auto sample = [&](uint32_t x, int s) -> quint32 {
    const std::size_t index = std::size_t(x) * samples + std::size_t(s);
    return bits == 8 ? row[index] : reinterpret_cast<const uint16_t*>(row.data())[index] >> 8;
  };
  const auto flush = [&](int outY) {
    auto* line = reinterpret_cast<QRgb*>(reduced.scanLine(outY));
    for (int x = 0; x < outWidth; ++x) {
      const quint64 n = std::max<quint64>(1, sums.count[x]);
      line[x] = qRgba(int(sums.red[x] / n), int(sums.green[x] / n), int(sums.blue[x] / n),
                      int(sums.alpha[x] / n));
    }
    sums.clear();
  };
  for (uint32_t y = 0; y < height; ++y) {
    if (TIFFReadScanline(tiff.get(), row.data(), y, 0) < 0) return {};
    for (uint32_t x = 0; x < width; ++x) {
      const quint32 a = hasAlpha ? sample(x, samples - 1) : 255;
      quint32 r = sample(x, 0);
      quint32 g = grey ? r : sample(x, 1);
      quint32 b = grey ? r : sample(x, 2);
      if (hasAlpha && !associated) {  // averaged premultiplied, so clear pixels add no colour
        r = r * a / 255;
        g = g * a / 255;
        b = b * a / 255;
      }
      const uint32_t outX = x / uint32_t(k);
      sums.red[outX] += r;
      sums.green[outX] += g;
      sums.blue[outX] += b;
      sums.alpha[outX] += a;
      sums.count[outX] += 1;
    }
    if ((y + 1) % uint32_t(k) == 0 || y + 1 == height) flush(int(y / uint32_t(k)));
  }

  // The orientation as the probe reads it; libtiff's reading of the tag when it has none.
  std::optional<int> orientation =
      media::storedOrientation(file.descriptor(), QDeadlineTimer(kTiffOrientationDeadline));
  if (!orientation) {
    uint16_t tag = 1;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &tag);
    orientation = tag;
  }
  QImage image = scaledTo(reduced, target);
  if (!hasAlpha) image.convertTo(QImage::Format_RGB32);
  image = oriented(image, *orientation);
  return normalised(std::move(image), colorSpace);
}

}  // namespace vellora::host::thumbs
