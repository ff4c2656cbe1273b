/*
 * Cuts a list of items into header and tile rows and answers geometry questions about them.
 * GridLayoutBuilder walks the sections in order, pushing one value per row to parallel arrays and
 * the running height to offsets_, which so holds one value more than there are rows; finish hands
 * the arrays over. Queries go from y to a row by the binary search in rowAtOffset, then to items
 * through rowFirst_, while rowOfItem_ leads from an item back to its row. extendGridLayout reuses
 * an earlier layout's rows and cuts again only from its last one.
 */
#include "app/views/grid/grid_layout.h"

#include "app/library/local_day.h"

#include <algorithm>
#include <cmath>

namespace vellora::views {

QString GridEntry::dayKey() const {
  if (day == DaySections::kNoDay) return {};
  const QDate date = library::dateOfDayNumber(day);
  return QStringLiteral("%1-%2-%3")
      .arg(date.year(), 4, 10, QLatin1Char('0'))
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QDateTime GridEntry::date() const {
  if (day == DaySections::kNoDay) return {};
  return QDateTime(library::dateOfDayNumber(day), QTime(0, 0));
}

// Lays out sections into a layout's arrays: from nothing, or going on from a layout.
class GridLayoutBuilder {
 public:
  GridLayoutBuilder(int columns, bool groupByDay, std::shared_ptr<const DaySections> sections,
                    double width)
      : layout_(std::make_shared<GridLayout>()) {
    layout_->columns_ = std::max(columns, 1);
    layout_->groupByDay_ = groupByDay;
    layout_->width_ = width;
    // Tiles and the gaps between them fill the width: 1000 in 6 columns leaves 990 for the tiles,
    // 165 each. A width too small for the gaps gives 0.
    layout_->tileExtent_ =
        std::max(0.0, (width - (layout_->columns_ - 1) * GridLayout::kGap) / layout_->columns_);
    layout_->sections_ = std::move(sections);
    stride_ = layout_->tileExtent_ + GridLayout::kGap;
    const std::size_t items = layout_->sections_->itemCount();
    const std::size_t sectionCount = layout_->sections_->size();
    // An upper bound: a section adds at most one part-filled row, plus its header when grouping.
    // Two days of 5 items in 4 columns give 10 / 4 + 2 * 2 = 6, here the exact count.
    const std::size_t rows =
        items / std::size_t(layout_->columns_) + sectionCount * (groupByDay ? 2 : 1);
    rowFirst_.reserve(rows);
    rowTag_.reserve(rows);
    offsets_.reserve(rows + 1);
    rowOfItem_.reserve(items);
    offsets_.push(0.0);
  }

  // Goes on from `from`, whose sections `sections` extends: keeps every row before its last.
  GridLayoutBuilder(const GridLayout& from, std::shared_ptr<const DaySections> sections)
      : layout_(std::make_shared<GridLayout>()),
        rowFirst_(from.rowFirst_, from.rowFirst_.size() - 1),
        rowTag_(from.rowTag_, from.rowTag_.size() - 1),
        offsets_(from.offsets_, from.offsets_.size() - 1),
        rowOfItem_(from.rowOfItem_, std::size_t(from.rowFirst_.back())) {
    // The copies above leave out the last row, because added items may fill it up; `from` must
    // therefore have at least one row.
    layout_->columns_ = from.columns_;
    layout_->groupByDay_ = from.groupByDay_;
    layout_->width_ = from.width_;
    layout_->tileExtent_ = from.tileExtent_;
    layout_->sections_ = std::move(sections);
    layout_->anchors_ = from.anchors_;
    stride_ = layout_->tileExtent_ + GridLayout::kGap;
    // The last offset but one is the top of the row left out. Resuming from this stored sum
    // repeats the additions of a full build in the same order, so the offsets come out equal.
    running_ = from.offsets_[from.offsets_.size() - 2];
    if (!from.anchors_.empty()) {
      // Without this, an added day in the month of the last anchor would start that month a second
      // time.
      year_ = from.anchors_.back().year;
      month_ = from.anchors_.back().month;
    }
  }

  void addSection(std::size_t index) {
    const DaySection section = (*layout_->sections_)[index];
    if (section.day != DaySections::kNoDay) {
      const QDate date = library::dateOfDayNumber(section.day);
      if (date.year() != year_ || date.month() != month_) {
        year_ = date.year();
        month_ = date.month();
        // Must come before the header is added below, while running_ is still the top of the
        // section.
        layout_->anchors_.push_back(TimelineMonth{year_, month_, running_});
      }
    }
    if (layout_->groupByDay_) {
      rowFirst_.push(section.start);
      // The low bit marks a header and the rest is the section index: section 3 gives 7 for its
      // header and 6 for its tile rows.
      rowTag_.push(std::int32_t(index << 1 | 1));
      running_ += GridLayout::kHeaderExtent;
      offsets_.push(running_);
    }
    cutRows(index, section.start);
  }

  // Rows of `columns` items from `from` to the end of section `index`.
  void cutRows(std::size_t index, std::int32_t from) {
    const DaySection section = (*layout_->sections_)[index];
    const std::int32_t end = section.start + section.count;
    const auto tag = std::int32_t(index << 1);
    // `from` may lie inside the section, at the start of a row, when a layout is extended. A
    // section of 7 items from item 10 in 4 columns gives rows at 10 and 14, the second with 3
    // items.
    for (std::int32_t first = from; first < end; first += layout_->columns_) {
      const auto row = std::int32_t(rowFirst_.size());
      const std::int32_t last = std::min(end, first + layout_->columns_);
      for (std::int32_t i = first; i < last; ++i) rowOfItem_.push(row);
      rowFirst_.push(first);
      rowTag_.push(tag);
      running_ += stride_;
      offsets_.push(running_);
    }
  }

  std::shared_ptr<const GridLayout> finish() {
    layout_->rowFirst_ = rowFirst_.finish();
    layout_->rowTag_ = rowTag_.finish();
    layout_->offsets_ = offsets_.finish();
    layout_->rowOfItem_ = rowOfItem_.finish();
    layout_->anchors_.shrink_to_fit();
    return layout_;
  }

 private:
  std::shared_ptr<GridLayout> layout_;
  ChunkedArray<std::int32_t>::Builder rowFirst_;
  ChunkedArray<std::int32_t>::Builder rowTag_;
  ChunkedArray<double>::Builder offsets_;
  ChunkedArray<std::int32_t>::Builder rowOfItem_;
  double stride_ = 0;
  double running_ = 0;
  int year_ = -1;
  int month_ = -1;
};

int gridColumnCount(double width, double tileSize) {
  if (width <= 0) return 1;
  const double a = width + 2;
  const auto n = int(std::round(a / (tileSize + 2)));  // std::round: halves away from zero
  // With a tile size of 160, a width of 1000 gives 1002 / 162, about 6.19, so 6 columns, and 403
  // gives exactly 2.5, so 3. With 200, a width of 194 rounds to 1 and is raised to 2.
  const int minimum = a >= 196.0 ? 2 : 1;
  return std::max(n, minimum);
}

std::shared_ptr<const GridLayout> buildGridLayout(int columns, bool groupByDay,
                                                  std::shared_ptr<const DaySections> sections,
                                                  double width) {
  GridLayoutBuilder builder(columns, groupByDay, sections, width);
  for (std::size_t i = 0; i < sections->size(); ++i) builder.addSection(i);
  return builder.finish();
}

std::shared_ptr<const GridLayout> buildGridLayout(int columns, bool groupByDay,
                                                  const library::IndexItemList& items,
                                                  double width) {
  return buildGridLayout(columns, groupByDay,
                         groupByDay ? DaySections::of(items) : DaySections::whole(items), width);
}

std::shared_ptr<const GridLayout> extendGridLayout(const GridLayout& layout,
                                                   std::shared_ptr<const DaySections> longer) {
  // The resuming builder needs a last row to go back to, so an empty layout is built from nothing.
  if (layout.itemCount() == 0 || layout.sections().size() == 0) {
    return buildGridLayout(layout.columns(), layout.groupByDay(), std::move(longer),
                           layout.width());
  }
  const std::size_t last = layout.sections().size() - 1;
  const std::int32_t resume = layout.entry(layout.entryCount() - 1).firstIndex;
  GridLayoutBuilder builder(layout, longer);
  // The old last section may have grown, so it is finished before new ones follow. When 6 items in
  // 4 columns grow to 9, the row at item 4 is cut again with items 4 to 7, and item 8 starts a new
  // row.
  builder.cutRows(last, resume);
  for (std::size_t i = last + 1; i < longer->size(); ++i) builder.addSection(i);
  return builder.finish();
}

GridEntry GridLayout::entry(int row) const {
  const auto at = std::size_t(row);
  const std::int32_t tag = rowTag_[at];
  const DaySection section = (*sections_)[std::size_t(tag >> 1)];
  GridEntry out;
  out.header = tag & 1;
  out.day = section.day;
  out.firstIndex = rowFirst_[at];
  out.count = out.header ? section.count
                         : std::min(columns_, section.start + section.count - out.firstIndex);
  return out;
}

const std::vector<std::int32_t>& GridLayout::headerRows() const {
  // Threads may ask for the list at the same time: one fills it while the others wait. Without
  // grouping it stays empty.
  std::call_once(headerRowsOnce_, [this] {
    if (!groupByDay_) return;
    headerRows_.reserve(sections_->size());
    for (int row = 0; row < entryCount(); ++row) {
      if (isHeader(row)) headerRows_.push_back(row);
    }
  });
  return headerRows_;
}

int GridLayout::rowAtOffset(double y) const {
  const int rows = entryCount();
  if (rows == 0) return -1;
  if (y <= 0) return 0;
  if (y >= totalExtent()) return rows - 1;
  int low = 0;
  int high = rows - 1;
  while (low < high) {
    // The search keeps the last row whose top is not below y. Rounding up puts the probe above
    // low, so `low = probe` always advances and the loop ends. With tops 0, 44 and 211, y = 44
    // gives row 1.
    const int probe = (low + high + 1) / 2;
    if (y < offset(probe)) {
      high = probe - 1;
    } else {
      low = probe;
    }
  }
  return low;
}

int GridLayout::columnAt(double x) const {
  if (x <= 0 || stride() <= 0) return 0;
  return std::clamp(int(std::floor(x / stride())), 0, columns_ - 1);
}

std::optional<int> GridLayout::itemAt(double x, double y) const {
  // Points outside the content are refused first, since rowAtOffset and columnAt would move them
  // to the nearest cell.
  if (itemCount() == 0 || y < 0 || y >= totalExtent() || x < 0 || x >= width_) return {};
  const int row = rowAtOffset(y);
  if (isHeader(row)) return {};
  const GridEntry e = entry(row);
  const int c = columnAt(x);
  // The empty cells after the last item of a short row.
  if (c >= e.count) return {};
  return e.firstIndex + c;
}

std::optional<int> GridLayout::tileAt(double x, double y) const {
  const std::optional<int> item = itemAt(x, y);
  if (!item) return {};
  const int row = rowOfItem(*item);
  const int c = *item - rowFirst_[std::size_t(row)];
  // With tiles of 165 and a stride of 167, x = 165 is still on the first tile and x = 166 is in
  // the gap.
  if (x - c * stride() > tileExtent_ || y - offset(row) > tileExtent_) return {};
  return item;
}

std::optional<int> GridLayout::itemAtOffset(double y) const {
  if (itemCount() == 0) return {};
  if (y < 0) return 0;
  if (y >= totalExtent()) return itemCount() - 1;
  // A header's first index is the first item of its section, so it needs no case of its own.
  return rowFirst_[std::size_t(rowAtOffset(y))];
}

std::vector<int> GridLayout::itemsInRect(double left, double top, double right,
                                         double bottom) const {
  std::vector<int> out;
  if (itemCount() == 0 || bottom < 0 || top > totalExtent() || right < 0 || left > width_ ||
      stride() <= 0 || tileExtent_ <= 0) {
    return out;
  }
  const int firstRow = rowAtOffset(top);
  const int lastRow = rowAtOffset(bottom);
  const int firstColumn = std::clamp(int(std::floor(left / stride())), 0, columns_ - 1);
  const int lastColumn = std::clamp(int(std::floor(right / stride())), 0, columns_ - 1);
  for (int row = firstRow; row <= lastRow; ++row) {
    if (isHeader(row)) continue;
    const double t = offset(row);
    // A rectangle that begins in the gap under this row misses its tiles. Touching edges count as
    // meeting, here and in the column test.
    if (bottom < t || top > t + tileExtent_) continue;
    const GridEntry e = entry(row);
    for (int c = firstColumn; c <= lastColumn; ++c) {
      if (c < e.count && right >= c * stride() && left <= c * stride() + tileExtent_) {
        out.push_back(e.firstIndex + c);
      }
    }
  }
  return out;
}

std::size_t GridLayout::byteSize() const {
  return sizeof(GridLayout) + rowFirst_.byteSize() + rowTag_.byteSize() + offsets_.byteSize() +
         rowOfItem_.byteSize() + anchors_.capacity() * sizeof(TimelineMonth) +
         headerRows_.capacity() * sizeof(std::int32_t);
}

}  // namespace vellora::views
