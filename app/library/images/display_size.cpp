/*
 * Works out the pixel sizes at which pictures are decoded, keeping their proportions apart from
 * rounding.
 */
#include "app/library/images/display_size.h"

#include <algorithm>
#include <cmath>

namespace vellora::images {

namespace {

int roundedSide(double length) {
  return std::max(1, static_cast<int>(std::round(length)));
}

}  // namespace

QSize displayPixelSize(int width, int height, QSizeF box, double devicePixelRatio) {
  const double boxWidth = std::max(1.0, box.width() * devicePixelRatio);
  const double boxHeight = std::max(1.0, box.height() * devicePixelRatio);
  const double imageWidth = width >= 1 ? width : boxWidth;
  const double imageHeight = height >= 1 ? height : boxHeight;
  // The 1.0 prevents enlarging. A 6000 × 4000 image in an 800 × 600 box at ratio 2 gets
  // min(1600/6000, 1200/4000), so 1600 × 1067.
  double scale = std::min({boxWidth / imageWidth, boxHeight / imageHeight, 1.0});
  const double longer = std::max(imageWidth, imageHeight) * scale;
  // 12000 × 3000 in a box of 6000 × 6000 pixels would be 6000 wide; the scale becomes 4096/12000,
  // giving 4096 × 1024.
  if (longer > kMaxDisplaySide) scale = kMaxDisplaySide / std::max(imageWidth, imageHeight);
  return {roundedSide(imageWidth * scale), roundedSide(imageHeight * scale)};
}

QSize fitDecodeSize(QSize own, QSize wanted) {
  if (own.width() < 1 || own.height() < 1) return own;
  const double scale = std::min({static_cast<double>(wanted.width()) / own.width(),
                                 static_cast<double>(wanted.height()) / own.height(), 1.0});
  return {roundedSide(own.width() * scale), roundedSide(own.height() * scale)};
}

}  // namespace vellora::images
