/*
 * Keeps an item at the same height on screen when the grid is laid out anew. chooseScrollAnchor
 * reads the old layout and items and records an item with its index and distance from the
 * viewport's top; anchoredOffset then finds that item in the new list and computes the scroll
 * offset that puts it back. Both give nothing when layout and item list differ in length, as an
 * index into one would not fit the other.
 */
#include "app/views/grid/grid_scroll_anchor.h"

#include <algorithm>

namespace vellora::views {

namespace {
constexpr double kTopAnchorDistance = 45;
}

std::optional<GridScrollAnchor> chooseScrollAnchor(const GridLayout& old,
                                                   const SectionItems& oldItems,
                                                   const std::optional<QString>& focusKey,
                                                   double scrollOffset, double viewportHeight) {
  if (old.itemCount() == 0) return {};
  const double stride = old.tileExtent() + GridLayout::kGap;
  if (focusKey && std::size_t(old.itemCount()) == oldItems.size()) {
    // Only a row that shows can hold the anchor, so the focus is looked for in those rows.
    const library::ItemKey wanted = library::ItemKey::of(*focusKey);
    std::optional<int> found;
    for (int row = std::max(old.rowAtOffset(scrollOffset), 0); row < old.entryCount(); ++row) {
      const double t = old.offset(row) - scrollOffset;
      if (t >= viewportHeight) break;
      const GridEntry e = old.entry(row);
      if (e.header || t + old.tileExtent() <= 0) continue;
      for (int i = e.firstIndex; i < e.firstIndex + e.count; ++i) {
        if (oldItems[std::size_t(i)].hasKey(wanted)) found = i;  // the last one wins
      }
    }
    if (found) {
      const double t = old.offset(old.rowOfItem(*found)) - scrollOffset;
      // The row's own top is the anchor, so the depth is 0; t is negative for a row cut by the
      // viewport's top edge.
      return GridScrollAnchor{*focusKey, *found, 0, stride, t, true};
    }
  }
  if (scrollOffset > 0 && std::size_t(old.itemCount()) == oldItems.size()) {
    const double y = scrollOffset + kTopAnchorDistance;
    const std::optional<int> item = old.itemAtOffset(y);
    if (!item) return {};
    // The depth is negative when y falls on a header, as the item's row lies below it: a header at
    // 400, its tiles at 444 and y = 415 give -29.
    return GridScrollAnchor{oldItems[std::size_t(*item)].key(),
                            *item,
                            y - old.offset(old.rowOfItem(*item)),
                            stride,
                            kTopAnchorDistance,
                            false};
  }
  return {};
}

std::optional<double> anchoredOffset(const GridScrollAnchor& anchor, const GridLayout& layout,
                                     const SectionItems& items) {
  const int count = int(items.size());
  if (count == 0 || layout.itemCount() != count) return {};
  const library::ItemKey wanted = library::ItemKey::of(anchor.key);
  const int start = std::clamp(anchor.index, 0, count - 1);
  std::optional<int> found;
  // Searches outward from the old index, which is quick when little has moved: from 10 it tries
  // 10, 11, 9, 12, 8.
  for (int distance = 0; !found && (start + distance < count || start - distance >= 0);
       ++distance) {
    if (start + distance < count && items[std::size_t(start + distance)].hasKey(wanted)) {
      found = start + distance;
    } else if (distance > 0 && start - distance >= 0 &&
               items[std::size_t(start - distance)].hasKey(wanted)) {
      found = start - distance;
    }
  }
  if (!found) return {};
  double depth = anchor.offsetInRow;
  // A depth within a tile row scales with the row: 101 at a stride of 167 becomes 202 at 334. A
  // negative depth lies on a header, whose extent is fixed, and stays as it is.
  if (depth >= 0 && anchor.oldStride > 0) depth = depth * layout.stride() / anchor.oldStride;
  // Not limited to the scroll range: an item that moved to the first row can give a negative
  // offset.
  return layout.offset(layout.rowOfItem(*found)) + depth - anchor.viewportDistance;
}

}  // namespace vellora::views
