/*
 * Works out which item a navigation key leads to in a laid-out grid. targetIndex() does left,
 * right, home and end by plain index arithmetic and hands up, down and pages to stepRows(). That
 * finds the item's row with rowOfItem(), steps within the list of row entries, which leaves
 * headers out, and carries the column over.
 */
#include "app/kit/mg/grid_navigation.h"

#include <Qt>

#include <algorithm>

namespace vellora::kit {

const QHash<int, MgGridMove>& gridMoveKeys() {
  static const QHash<int, MgGridMove> keys{
      {Qt::Key_Left, MgGridMove::left},     {Qt::Key_Right, MgGridMove::right},
      {Qt::Key_Up, MgGridMove::up},         {Qt::Key_Down, MgGridMove::down},
      {Qt::Key_Home, MgGridMove::home},     {Qt::Key_End, MgGridMove::end},
      {Qt::Key_PageUp, MgGridMove::pageUp}, {Qt::Key_PageDown, MgGridMove::pageDown},
  };
  return keys;
}

// The layout must not be null, because the methods read through it unchecked.
GridLayoutNavigation::GridLayoutNavigation(std::shared_ptr<const GridLayout> layout)
    : layout_(std::move(layout)) {}

// For entries header, row, row, header, row the list is {1, 2, 4}. It is built once and stays
// valid because the layout is read-only.
const std::vector<std::int32_t>& GridLayoutNavigation::rowPositions() const {
  if (!rowPositions_) {
    std::vector<std::int32_t> rows;
    const auto& entries = layout_->entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].isRow()) rows.push_back(static_cast<std::int32_t>(i));
    }
    rowPositions_ = std::move(rows);
  }
  return *rowPositions_;
}

// The index must lie within the items; it isn't checked here. With rows {1, 2, 4} and an item in
// entry 4, the search moves lo from 0 to 2 and returns ordinal 2.
qsizetype GridLayoutNavigation::rowOfItem(qsizetype index) const {
  const std::int32_t position = layout_->rowOfItem[static_cast<std::size_t>(index)];
  const auto& rows = rowPositions();
  qsizetype lo = 0;
  qsizetype hi = qsizetype(rows.size()) - 1;
  while (lo < hi) {
    const qsizetype mid = (lo + hi) / 2;
    if (rows[static_cast<std::size_t>(mid)] < position) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

qsizetype GridLayoutNavigation::stepRows(qsizetype index, int delta) const {
  const auto& rows = rowPositions();
  const qsizetype row = rowOfItem(index);
  const qsizetype target = std::clamp<qsizetype>(row + delta, 0, qsizetype(rows.size()) - 1);
  if (target == row) return index;
  const GridLayoutEntry& from = layout_->entries[static_cast<std::size_t>(rows[std::size_t(row)])];
  const GridLayoutEntry& to = layout_->entries[static_cast<std::size_t>(rows[std::size_t(target)])];
  const qsizetype column = index - from.firstIndex;
  // A short row gives its last item: from index 3 in a row of items 0 to 3, a step down to a row
  // of items 4 and 5 gives 4 + min(3, 1) = 5. The column isn't remembered, so stepping up again
  // gives 1.
  return to.firstIndex + std::min<qsizetype>(column, to.count - 1);
}

qsizetype GridLayoutNavigation::targetIndex(qsizetype current, MgGridMove move,
                                            int rowsPerPage) const {
  // An empty grid returns early, as the clamp below needs last to be at least 0.
  const qsizetype count = itemCount();
  if (count == 0) return current;
  const qsizetype last = count - 1;
  current = std::clamp<qsizetype>(current, 0, last);
  // At least one row, so a page key still moves when the page size is zero or negative.
  const int page = std::max(rowsPerPage, 1);
  switch (move) {
    case MgGridMove::left:
      return std::max<qsizetype>(current - 1, 0);
    case MgGridMove::right:
      return std::min(current + 1, last);
    case MgGridMove::up:
      return stepRows(current, -1);
    case MgGridMove::down:
      return stepRows(current, 1);
    case MgGridMove::home:
      return 0;
    case MgGridMove::end:
      return last;
    case MgGridMove::pageUp:
      return stepRows(current, -page);
    case MgGridMove::pageDown:
      return stepRows(current, page);
  }
  return current;
}

}  // namespace vellora::kit
