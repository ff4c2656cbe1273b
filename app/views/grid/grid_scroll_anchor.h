#pragma once

#include "app/views/data/section_items.h"
#include "app/views/grid/grid_layout.h"

#include <QString>

#include <optional>

namespace vellora::views {

// The reading position carried across a relayout: an item, the anchor point's depth below the
// top of the item's row, the row stride it was measured in, and the point's distance from the
// top of the viewport.
struct GridScrollAnchor {
  QString key;
  int index = 0;
  double offsetInRow = 0;
  double oldStride = 0;
  double viewportDistance = 0;
  bool revealAfter = false;  // the focus anchor: its item is revealed after the jump
};

// The anchor of a relayout over the old layout and items: the focused item when its row shows
// in the viewport (found among the visible rows), else the item 45 px below the viewport's top
// when the grid is scrolled, else none.
std::optional<GridScrollAnchor> chooseScrollAnchor(const GridLayout& old,
                                                   const SectionItems& oldItems,
                                                   const std::optional<QString>& focusKey,
                                                   double scrollOffset, double viewportHeight);

// The scroll offset that puts the anchor back at its distance from the viewport's top in the
// new layout: the item is looked for outward from its old index (0, +1, -1, +2, -2, ...), and
// the depth in its row scales with the stride. None when the item left the list.
std::optional<double> anchoredOffset(const GridScrollAnchor& anchor, const GridLayout& layout,
                                     const SectionItems& items);

}  // namespace vellora::views
