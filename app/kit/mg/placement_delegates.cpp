/*
 * Computes where a popover or an edge label goes, in two steps: constraintsFor turns the space
 * into size limits, then positionFor takes the size chosen within them and returns the top left
 * corner. Neither step keeps state, so equal inputs give equal results.
 */
#include "app/kit/mg/placement_delegates.h"

#include <algorithm>

namespace vellora::kit {

namespace {

constexpr double kSpaceInset = 16;
constexpr double kAnchorGap = 4;
constexpr double kEdgeMargin = 8;

}  // namespace

PlacementConstraints PopoverPlacementDelegate::constraintsFor(QSizeF space) const {
  // A request of 320 in a space 300 wide gives min(320, 284) = 284. The inner maximum stops a
  // space narrower than 16 from giving a negative width.
  const double width = std::min(requestedWidth, std::max(0.0, space.width() - kSpaceInset));
  const double height = std::max(0.0, std::min(space.height() - kSpaceInset, maxHeight));
  return {QSizeF(width, 0), QSizeF(width, height)};
}

QPointF PopoverPlacementDelegate::positionFor(QSizeF space, QSizeF size) const {
  const double h = size.height();
  const bool fitsAbove = anchor.top() - kAnchorGap - h >= kEdgeMargin;
  const bool fitsBelow = anchor.bottom() + kAnchorGap + h <= space.height() - kEdgeMargin;
  double top = anchor.bottom() + kAnchorGap;
  // With a space 600 high, an anchor from 500 to 530 and a height of 200, below would end at 734,
  // past 592, so the popover goes to 500 - 4 - 200 = 296.
  if (!fitsBelow && fitsAbove) top = anchor.top() - kAnchorGap - h;
  // std::clamp requires its low bound not to exceed its high one, hence the inner maximum. A
  // popover too tall for the space starts at 8 and overruns the bottom.
  top = std::clamp(top, kEdgeMargin, std::max(kEdgeMargin, space.height() - h - kEdgeMargin));
  const double left = std::clamp(anchor.left(), kEdgeMargin,
                                 std::max(kEdgeMargin, space.width() - size.width() - kEdgeMargin));
  return {left, top};
}

PlacementConstraints EdgeLabelPlacementDelegate::constraintsFor(QSizeF space) const {
  if (axis == Qt::Vertical) {
    return {QSizeF(0, 0), QSizeF(std::max(0.0, space.width() - margin), space.height())};
  }
  return {QSizeF(0, 0), QSizeF(space.width(), std::max(0.0, space.height() - margin))};
}

QPointF EdgeLabelPlacementDelegate::positionFor(QSizeF space, QSizeF size) const {
  if (axis == Qt::Vertical) {
    const double top = std::clamp(anchor.y() - size.height() / 2, 0.0,
                                  std::max(0.0, space.height() - size.height()));
    const double left =
        direction == Qt::LeftToRight ? space.width() - margin - size.width() : margin;
    return {left, top};
  }
  const double left =
      std::clamp(anchor.x() - size.width() / 2, 0.0, std::max(0.0, space.width() - size.width()));
  return {left, space.height() - margin - size.height()};
}

}  // namespace vellora::kit
