#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

// Real media files for the thumbnail tests, made with the same libraries and tools.
namespace vellora::testing::media {

// JPEG bytes of `image` (quality 95, no chroma subsampling so colour blocks stay sharp), with
// an EXIF block holding `orientation` when it is not 0, and an ICC profile when one is given.
QByteArray jpegBytes(const QImage& image, int orientation = 0, const QByteArray& icc = {});

// A TIFF-based camera raw file whose only picture is an embedded JPEG preview, with the raw
// file's orientation tag.
QByteArray rawWithPreview(const QByteArray& previewJpeg, int orientation);

// Writes a HEIC of `image` with libheif; false when no HEVC encoder is present. The container
// turns and mirrors it for display by `containerOrientation`, and an EXIF block holding
// `exifOrientation` is attached when that is not 0 (both in EXIF numbering).
bool writeHeic(const QString& path, const QImage& image, int containerOrientation = 1,
               int exifOrientation = 0);

// Writes an MP4 of one second, `width` × `height`, blue on the left half and red on the right,
// with ffmpeg; `quarterTurns` 1 marks the track to be shown turned a quarter clockwise.
bool writeMp4(const QString& path, int width, int height, bool quarterTurn);

void writeFile(const QString& path, const QByteArray& bytes);

// True when `actual` is within `tolerance` of `expected` on each of red, green and blue.
bool near(QColor actual, QColor expected, int tolerance = 24);

}  // namespace vellora::testing::media
