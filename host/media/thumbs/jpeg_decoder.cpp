#include "host/media/thumbs/decoders.h"
#include "host/media/thumbs/jpeg_markers.h"
#include "host/media/thumbs/picture.h"

#include <turbojpeg.h>

#include <memory>

namespace vellora::host::thumbs {

namespace {

struct TurboDecompressorFree {
  void operator()(void* handle) const { tjDestroy(handle); }
};

}  // namespace

bool looksLikeJpeg(QByteArrayView header) {
  return header.size() >= 3 && static_cast<uchar>(header[0]) == 0xFF &&
         static_cast<uchar>(header[1]) == 0xD8 && static_cast<uchar>(header[2]) == 0xFF;
}

bool isRefusedJpeg(const MediaFile& file) {
  const std::optional<QByteArray> header = file.read(0, 3);
  if (!header || !looksLikeJpeg(*header)) return false;
  const std::optional<QByteArray> bytes = file.readAll(kMaxInMemoryFileBytes);
  return !bytes || !safeToDecode(readJpegMarkers(*bytes));
}

QImage decodeJpeg(QByteArrayView jpeg, qint64 maxSide, int orientation) {
  if (jpeg.size() < 4 || maxSide < 1) return {};
  // From the markers, before libjpeg allocates: a 200-byte progressive file can announce
  // gigabytes of coefficients, and one of thousands of scans takes minutes.
  const JpegMarkers markers = readJpegMarkers(jpeg);
  if (!safeToDecode(markers)) return {};
  std::unique_ptr<void, TurboDecompressorFree> handle(tjInitDecompress());
  if (!handle) return {};
  const auto* bytes = reinterpret_cast<const unsigned char*>(jpeg.data());
  const auto size = static_cast<unsigned long>(jpeg.size());
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colorspace = 0;
  if (tjDecompressHeader3(handle.get(), bytes, size, &width, &height, &subsampling, &colorspace) !=
      0) {
    return {};
  }
  if (!withinPixelCap(width, height)) return {};
  // libjpeg cannot turn CMYK into RGB; Qt's reader does.
  if (colorspace == TJCS_CMYK || colorspace == TJCS_YCCK) return {};

  const QSize target = fitWithin({width, height}, maxSide);
  // The smallest scale M/8 whose picture still covers the target on both sides, so that the
  // final downscale always shrinks (or keeps) and never enlarges.
  int factorCount = 0;
  const tjscalingfactor* factors = tjGetScalingFactors(&factorCount);
  QSize decoded(width, height);
  for (int i = 0; i < factorCount; ++i) {
    const QSize scaled(TJSCALED(width, factors[i]), TJSCALED(height, factors[i]));
    if (scaled.width() >= target.width() && scaled.height() >= target.height() &&
        qint64(scaled.width()) * scaled.height() < qint64(decoded.width()) * decoded.height()) {
      decoded = scaled;
    }
  }

  QImage image(decoded, QImage::Format_RGB32);
  if (image.isNull()) return {};
  // LIMITSCANS refuses progressive files with absurd scan counts, which would take minutes.
  // A warning (a truncated file, say) still leaves a usable picture, as other viewers show.
  if (tjDecompress2(handle.get(), bytes, size, image.bits(), decoded.width(),
                    static_cast<int>(image.bytesPerLine()), decoded.height(), TJPF_BGRA,
                    TJFLAG_LIMITSCANS) != 0 &&
      tjGetErrorCode(handle.get()) != TJERR_WARNING) {
    return {};
  }
  const QColorSpace profile = markers.iccProfile.isEmpty()
                                  ? QColorSpace()
                                  : QColorSpace::fromIccProfile(markers.iccProfile);
  image = scaledTo(image, target);
  image = oriented(image, orientation == 0 ? markers.orientation : orientation);
  return normalised(std::move(image), profile);
}

}  // namespace vellora::host::thumbs
