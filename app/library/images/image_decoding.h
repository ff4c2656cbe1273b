#pragma once

#include "app/library/images/image_frames.h"

#include <QByteArray>
#include <QSize>
#include <QString>

namespace vellora::images {

// Decoding for the views, with the same decoders the host's thumbnails use (libjpeg-turbo with
// DCT scaling, libheif, the camera's embedded preview, libtiff, Qt's readers), so that the
// window and the host read every format alike; Qt alone reads no HEIC. Every function blocks:
// call them on the cache's workers. Failures throw ImageDecodeError.

// Encoded bytes (a stored thumbnail, a video frame, a cloud image) at their own size; every
// frame of an animated GIF or WebP.
ImageFrames decodeEncoded(const QByteArray& bytes);

// The picture file at `path`, upright, fitted into `wanted` (never enlarged); every frame of an
// animated GIF or WebP. Only a regular file is opened.
ImageFrames decodeFile(const QString& path, QSize wanted);

// A copy of raw pixels: rows of `width` × 4 bytes without padding, each pixel blue, green, red,
// alpha (premultiplied).
ImageFrames fromBgraPixels(qint64 width, qint64 height, const QByteArray& bytes);

}  // namespace vellora::images
