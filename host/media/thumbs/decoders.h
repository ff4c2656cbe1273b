#pragma once

#include "host/media/thumbs/media_file.h"

#include <QByteArrayView>
#include <QDeadlineTimer>
#include <QImage>
#include <QString>

// The decoders behind the source picture. Each answers the picture of a file already turned
// upright, in sRGB, 32 bits per pixel (see `normalised`), with its longer side at most
// `maxSide` and never enlarged; or a null QImage when it cannot. Each checks the picture's
// size against the pixel cap before it decodes. Any thread; no shared state.
namespace vellora::host::thumbs {

bool looksLikeJpeg(QByteArrayView header);
bool looksLikeHeif(QByteArrayView header);
// Camera raw files are known by their extension (most are TIFF inside and would otherwise
// give the small first image of the TIFF).
bool isCameraRawName(const QString& path);

// True when the file is a JPEG that no decoder may take on (see safeToDecode: too many scans,
// too many pixels, or too much coefficient memory). Such a file is refused on every path,
// the fallback's included. Reads the file when it opens like a JPEG.
bool isRefusedJpeg(const MediaFile& file);

// libjpeg-turbo, decoding straight to the smallest DCT scale that still covers the wanted
// size. `orientation` 0 takes the file's own EXIF orientation.
QImage decodeJpeg(QByteArrayView jpeg, qint64 maxSide, int orientation = 0);

// libheif: the primary image with the container's rotation and mirroring applied.
QImage decodeHeif(const MediaFile& file, qint64 maxSide);

// The largest JPEG preview that the camera embedded in a raw file, turned by the raw file's
// orientation; a null QImage once `deadline` has passed.
QImage decodeRawPreview(QByteArrayView raw, qint64 maxSide, QDeadlineTimer deadline);

bool looksLikeTiff(QByteArrayView header);

// libtiff, for the common layouts (strips of 8- or 16-bit grey or RGB, with or without alpha),
// averaged down while read and turned by the orientation the probe reads; a null QImage for
// any other layout, which Qt's reader then takes.
QImage decodeTiff(const MediaFile& file, qint64 maxSide);

// Qt's image readers (PNG, GIF, BMP, TIFF, WebP and the rest), asked for a scaled size.
QImage decodeWithQt(const MediaFile& file, qint64 maxSide);

// FFmpeg: the first picture of the file's best video stream (or of an image FFmpeg reads),
// turned by the stream's display rotation. Gives up, with a null QImage, once `deadline` has
// passed; no file other than this one is ever opened on the file's behalf.
QImage decodeVideoFrame(const MediaFile& file, qint64 maxSide, QDeadlineTimer deadline);

}  // namespace vellora::host::thumbs
