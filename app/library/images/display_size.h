#pragma once

#include <QSize>
#include <QSizeF>

namespace vellora::images {

// The longest side a display image is ever decoded at.
inline constexpr int kMaxDisplaySide = 4096;

// The pixel size at which an item of `width` × `height` (a side below 1: unknown, the box's side
// stands in) is decoded for a box of `box` logical pixels at `devicePixelRatio`: fitted into the
// box, never enlarged, the longer side at most 4096, each side rounded (halves away from zero)
// and at least 1.
QSize displayPixelSize(int width, int height, QSizeF box, double devicePixelRatio);

// The size to decode a picture of `own` pixels at for a provider of `wanted` pixels: fitted
// into it and never enlarged; the picture's own size when a side of it is unknown (below 1).
QSize fitDecodeSize(QSize own, QSize wanted);

}  // namespace vellora::images
