#pragma once

#include <QImage>
#include <QList>

#include <memory>

namespace vellora::images {

// A decoded picture: one frame, or every frame of an animation (GIF, WebP) with the time each
// stays on screen and the loop count as the reader tells it (-1: forever). Immutable once made;
// shared between threads through `DecodedImage`.
struct ImageFrames {
  QList<QImage> frames;
  QList<int> delaysMs;  // one per frame; empty for a still
  int loopCount = 0;

  bool isNull() const { return frames.isEmpty() || frames.first().isNull(); }
  bool isAnimated() const { return frames.size() > 1; }
  QSize size() const { return frames.isEmpty() ? QSize() : frames.first().size(); }
  // What the frames hold in memory, the measure of the image cache.
  qint64 byteCount() const;

  static ImageFrames still(QImage image);
};

using DecodedImage = std::shared_ptr<const ImageFrames>;

}  // namespace vellora::images
