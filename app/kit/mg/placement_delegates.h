#pragma once

#include "app/kit/theme/kit_enums.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace vellora::kit {

// The size a single child may take: from a minimum to a maximum in each direction.
struct PlacementConstraints {
  QSizeF min;
  QSizeF max;
  friend bool operator==(const PlacementConstraints&, const PlacementConstraints&) = default;
};

// Places an anchored popover in the space of the overlay that shows it. Pure geometry; a plain
// value.
struct PopoverPlacementDelegate {
  QRectF anchor;  // in the overlay's coordinates
  MgPopoverPlacement placement = MgPopoverPlacement::below;
  double requestedWidth = 0;
  double maxHeight = 480;

  // Exactly the requested width, but no wider than the space less 16; up to the maximum height
  // and the space's height less 16.
  PlacementConstraints constraintsFor(QSizeF space) const;
  // 4 below the anchor, or 4 above it when it fits only above (it stays below when it fits
  // neither), then kept 8 from every edge of the space.
  QPointF positionFor(QSizeF space, QSizeF size) const;
  // Lay out again when the anchor or the requested width changed.
  bool shouldRelayout(const PopoverPlacementDelegate& old) const {
    return anchor != old.anchor || requestedWidth != old.requestedWidth;
  }

  friend bool operator==(const PopoverPlacementDelegate&,
                         const PopoverPlacementDelegate&) = default;
};

// Places a label at the edge of a scroll area, beside a point along its axis (the date beside
// the library grid's scroll position). Pure geometry; a plain value.
struct EdgeLabelPlacementDelegate {
  QPointF anchor;
  Qt::Orientation axis = Qt::Vertical;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  double margin = 18;

  // Loose; the margin is taken from the width along a vertical axis, from the height along a
  // horizontal one (never below 0).
  PlacementConstraints constraintsFor(QSizeF space) const;
  // Centred on the anchor along the axis and clamped inside the space; the margin away from the
  // trailing edge (the leading one right to left) or from the bottom.
  QPointF positionFor(QSizeF space, QSizeF size) const;
  bool shouldRelayout(const EdgeLabelPlacementDelegate& old) const {
    return anchor != old.anchor || axis != old.axis || direction != old.direction ||
           margin != old.margin;
  }

  friend bool operator==(const EdgeLabelPlacementDelegate&,
                         const EdgeLabelPlacementDelegate&) = default;
};

}  // namespace vellora::kit
