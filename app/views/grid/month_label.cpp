/*
 * Finds the month under the reading line by a binary search over the layout's month anchors, which
 * must be sorted by offset, and formats that month's first day.
 */
#include "app/views/grid/month_label.h"

#include "app/kit/base/relative_date_formatter.h"

#include <algorithm>

namespace vellora::views {

std::optional<QString> monthLabelAt(const GridLayout* layout,
                                    const kit::RelativeDateFormatter* formatter, double offset) {
  if (!layout || !formatter) return std::nullopt;
  const std::vector<TimelineMonth>& anchors = layout->monthAnchors();
  if (anchors.empty()) return std::nullopt;
  const double y = offset + GridLayout::kHeaderExtent;
  const auto after =
      std::upper_bound(anchors.begin(), anchors.end(), y,
                       [](double line, const TimelineMonth& month) { return line < month.offset; });
  // The search gives the first month that starts below the line, so the line lies in the one
  // before it. With months at 0 and 900 and y at 500, that is the month at 0.
  const TimelineMonth& month = after == anchors.begin() ? anchors.front() : *(after - 1);
  const QDateTime first(QDate(month.year, month.month, 1), QTime(0, 0));
  return kit::capitalizeFirst(formatter->cachedFormat(u"yMMM").format(first));
}

}  // namespace vellora::views
