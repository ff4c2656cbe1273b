#pragma once

#include "app/library/images/image_frames.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

namespace vellora::images {

// Decoding for the views, with the same decoders the host's thumbnails use (libjpeg-turbo with
// DCT scaling, Qt's readers). Picture files themselves are decoded by the host's media helpers;
// here come bytes the app made or fetched, the host's pixels and the frames of animations.
// Every function blocks: call them on the cache's workers. Failures throw ImageDecodeError.

// Encoded bytes (a stored thumbnail, a video frame, a cloud image) at their own size; every
// frame of an animated GIF or WebP.
ImageFrames decodeEncoded(const QByteArray& bytes);

// Every frame of the animated GIF or WebP at `path`, fitted into `wanted`; none when the file
// holds one picture or is no GIF or WebP. Only a regular file is opened.
std::optional<ImageFrames> decodeAnimationFile(const QString& path, QSize wanted);

// A copy of raw pixels: rows of `width` × 4 bytes without padding, each pixel blue, green, red,
// alpha (premultiplied), scaled down to fit `wanted` when one is given.
ImageFrames fromBgraPixels(qint64 width, qint64 height, const QByteArray& bytes,
                           std::optional<QSize> wanted = std::nullopt);

}  // namespace vellora::images
