#pragma once

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QSize>

namespace vellora::host::thumbs {

// Files whose picture has more pixels than this are not decoded at all (checked from the
// header, before any pixel memory is taken): four jobs at once must fit in memory.
inline constexpr qint64 kMaxSourcePixels = 250'000'000;

// The memory one decode may take for the picture or the decoder's own whole-picture buffers
// (a progressive JPEG's coefficients): the pixel cap at 4 bytes a pixel. Pictures of more
// bytes per pixel (16 bits a channel) are held to fewer pixels.
inline constexpr qint64 kMaxDecodeBytes = kMaxSourcePixels * 4;

// Compressed files read whole into memory (JPEG, camera raw) are refused above this size.
inline constexpr qint64 kMaxInMemoryFileBytes = 512LL * 1024 * 1024;

// True when a picture of width × height pixels may be decoded.
bool withinPixelCap(qint64 width, qint64 height);

// The size of a width × height picture scaled so that its longer side is at most `maxSide`,
// never enlarged: each side taken to the nearest integer (halves away from zero), at least 1.
QSize fitWithin(QSize size, qint64 maxSide);

// A picture scaled to exactly `size` with an area-averaging filter; unchanged when it already
// has that size.
QImage scaledTo(const QImage& image, QSize size);

// The stored picture turned upright for an EXIF/TIFF orientation (1 to 8); other values leave
// it as stored.
QImage oriented(const QImage& image, int orientation);

// Brings a decoded picture into the form every maker hands on: sRGB (converted from its own
// colour space when it has one), 32 bits per pixel, Format_RGB32 when opaque and
// Format_ARGB32_Premultiplied when it has alpha.
QImage normalised(QImage image, const QColorSpace& colorSpace = {});

}  // namespace vellora::host::thumbs
