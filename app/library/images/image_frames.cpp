/*
 * Adds up the memory of a picture's frames, and wraps a single image as a still without delays.
 */
#include "app/library/images/image_frames.h"

namespace vellora::images {

qint64 ImageFrames::byteCount() const {
  qint64 total = 0;
  for (const QImage& frame : frames) total += frame.sizeInBytes();
  return total;
}

ImageFrames ImageFrames::still(QImage image) {
  ImageFrames frames;
  frames.frames.append(std::move(image));
  return frames;
}

}  // namespace vellora::images
