#pragma once

#include "app/views/grid/grid_layout.h"

#include <optional>

namespace vellora::views {

// The header row at or before row `row` (the header of the day the row belongs to), or -1.
// A binary search over the layout's header rows.
int rowStartAtOrBefore(const GridLayout& layout, int row);
// The first header row after row `row`, or -1.
int headerRowAfter(const GridLayout& layout, int row);

// The day header kept across the top of a scrolled grid: the header row of the day at the top,
// moved up by `shift` (0 or negative) while the next day's header pushes it out.
struct PinnedDayHeader {
  int row = -1;
  double shift = 0;

  bool operator==(const PinnedDayHeader& other) const = default;
};

// The pinned header for a scroll offset: none at the very top (offset 0 or less, where the
// real header shows), for a layout without rows or without day headers.
std::optional<PinnedDayHeader> pinnedDayHeaderAt(const GridLayout& layout, double offset);

}  // namespace vellora::views
