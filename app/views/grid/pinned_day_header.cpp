/*
 * Works out which day header to pin and how far the next one has pushed it, with binary searches
 * over the layout's header rows, which must be ascending.
 */
#include "app/views/grid/pinned_day_header.h"

#include <algorithm>

namespace vellora::views {

int rowStartAtOrBefore(const GridLayout& layout, int row) {
  const std::vector<std::int32_t>& headers = layout.headerRows();
  // Entries equal to `row` are passed over, so a header row finds itself: with headers 0, 5 and 9,
  // row 5 gives 5 here and 9 in headerRowAfter.
  const auto after = std::upper_bound(headers.begin(), headers.end(), row);
  return after == headers.begin() ? -1 : int(*(after - 1));
}

int headerRowAfter(const GridLayout& layout, int row) {
  const std::vector<std::int32_t>& headers = layout.headerRows();
  const auto after = std::upper_bound(headers.begin(), headers.end(), row);
  return after == headers.end() ? -1 : int(*after);
}

std::optional<PinnedDayHeader> pinnedDayHeaderAt(const GridLayout& layout, double offset) {
  if (!layout.groupByDay() || layout.entryCount() == 0 || offset <= 0) return std::nullopt;
  const int r = layout.rowAtOffset(offset);
  const int h = rowStartAtOrBefore(layout, r);
  if (h < 0 || !layout.isHeader(h)) return std::nullopt;
  double shift = 0;
  if (const int n = headerRowAfter(layout, r); n >= 0) {
    const double d = layout.offset(n) - offset;
    // With the next header 10 px below the viewport's top, the shift is 10 less the header extent,
    // so the pinned header ends where the next begins.
    if (d < GridLayout::kHeaderExtent) shift = d - GridLayout::kHeaderExtent;
  }
  return PinnedDayHeader{h, shift};
}

}  // namespace vellora::views
