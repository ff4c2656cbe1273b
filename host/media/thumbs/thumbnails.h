#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <optional>

// The pictures of "vellora/media": "thumbnails" (JPEGs at several sizes from one decode) and
// "pixels" (raw premultiplied BGRA). All functions are stateless and may run on any thread at
// once; they block on decoding, so the media channel runs them on its pool, under its gate.
// Nothing here writes a log line: every failure is simply "none".
namespace vellora::host::thumbs {

// How long the fallback decode may take before it counts as no picture.
inline constexpr std::chrono::milliseconds kFallbackLimit{15000};

// The JPEG quality of every thumbnail.
inline constexpr int kJpegQuality = 82;

// The source picture of a file made by the fast decoders: libjpeg-turbo for JPEG (decoded at a
// reduced DCT scale), libheif for HEIC/HEIF/AVIF, the embedded preview for camera raw files,
// Qt's image readers for the rest. Upright, sRGB, longer side at most `maxSide` (never
// enlarged); a null QImage when the file is no picture these decoders read.
QImage imageIOThumbnail(const QString& path, qint64 maxSide);

// The fallback source picture: FFmpeg decodes the first picture of the file (a video frame, or
// an image FFmpeg reads) and gives up after `limit`. Same form as above.
QImage quickLookThumbnail(const QString& path, qint64 maxSide,
                          std::chrono::milliseconds limit = kFallbackLimit);

// The picture scaled down for `maxSide` (never enlarged, each side at least 1) onto opaque
// white: transparent areas come out white. Format_RGB32.
QImage flatten(const QImage& picture, qint64 maxSide);

// Baseline JPEG bytes of an opaque picture (quality kJpegQuality, 4:2:0), or none.
std::optional<QByteArray> jpeg(const QImage& picture);

// "thumbnails": one JPEG per entry of `sizes`, in that order, all from one source picture made
// for the largest size; none when any step fails (never a list with holes). `video` sends the
// file straight to the fallback decoder.
std::optional<QList<QByteArray>> thumbnails(const QString& path, const QList<qint64>& sizes,
                                            bool video);

// "pixels": {"width", "height", "bytes"} of the source picture for `maxPixel`, bytes in rows
// from the top without padding, each pixel blue, green, red, alpha, premultiplied; or none.
std::optional<QVariantMap> pixels(const QString& path, qint64 maxPixel);

// Test seam: called at the start of every thumbnails() and pixels() operation, on its thread.
// Pass an empty function to remove it. Not for production use.
void setOperationHookForTests(std::function<void()> hook);

}  // namespace vellora::host::thumbs
