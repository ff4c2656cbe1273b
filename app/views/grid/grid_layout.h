#pragma once

#include "app/views/grid/chunked_array.h"
#include "app/views/grid/day_sections.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace vellora::views {

// Where a month begins in the grid: the top of its first section's header, or of its first
// tile row when there are no headers.
struct TimelineMonth {
  int year = 0;
  int month = 0;  // 1 to 12
  double offset = 0;

  auto fields() const { return std::tie(year, month, offset); }
  bool operator==(const TimelineMonth& other) const { return fields() == other.fields(); }
};

// One row of the grid as read from a layout: a day header, or a row of tiles.
struct GridEntry {
  bool header = false;
  std::int32_t day = DaySections::kNoDay;  // the section's day number
  std::int32_t firstIndex = 0;             // the first item of the row (a header: of its section)
  std::int32_t count = 0;                  // items in the row (a header: in its section)

  // "yyyy-MM-dd"; empty for the section of items without a time.
  QString dayKey() const;
  // The section's date at local midnight; invalid without a time.
  QDateTime date() const;
  bool operator==(const GridEntry& other) const = default;
};

// The geometry of the media grid: square tiles in a fixed number of columns, in item order,
// optionally under day headers. Rows and offsets are flat arrays (no object per row), so every
// query is a lookup or a binary search over the offsets. Distances are logical pixels in
// content coordinates: x from the left edge of the tile area, y from the top of the content.
// Immutable once built; shared read-only by the view, the keyboard navigator and the scrollbar
// label; any thread may read it.
class GridLayout {
 public:
  static constexpr double kGap = 2.0;
  static constexpr double kHeaderExtent = 44.0;

  int columns() const { return columns_; }
  double width() const { return width_; }
  double gap() const { return kGap; }
  double headerExtent() const { return kHeaderExtent; }
  double tileExtent() const { return tileExtent_; }
  double stride() const { return tileExtent_ + kGap; }
  int itemCount() const { return int(rowOfItem_.size()); }
  bool groupByDay() const { return groupByDay_; }
  const std::vector<TimelineMonth>& monthAnchors() const { return anchors_; }
  const DaySections& sections() const { return *sections_; }

  int entryCount() const { return int(rowFirst_.size()); }
  GridEntry entry(int row) const;
  bool isHeader(int row) const { return rowTag_[std::size_t(row)] & 1; }
  // The top of row `row`; offset(entryCount()) is the total extent.
  double offset(int row) const { return offsets_[std::size_t(row)]; }
  int offsetCount() const { return int(offsets_.size()); }
  // The tile row that holds the item.
  int rowOfItem(int item) const { return rowOfItem_[std::size_t(item)]; }
  // Every header row, ascending; made on first use and kept.
  const std::vector<std::int32_t>& headerRows() const;

  double totalExtent() const { return offsets_.back(); }
  // The row at a content offset (a boundary belongs to the lower row), or -1 without rows.
  int rowAtOffset(double y) const;
  int columnAt(double x) const;
  // The item whose cell (its tile and the gap to its right and below) lies under a point.
  std::optional<int> itemAt(double x, double y) const;
  // itemAt, without the gaps: the point must lie on the tile itself (the pointer's test).
  std::optional<int> tileAt(double x, double y) const;
  // An item at or next to an offset: the first of the row there (a header: of its section).
  std::optional<int> itemAtOffset(double y) const;
  // The items whose tiles meet a content rectangle, in row then column order.
  std::vector<int> itemsInRect(double left, double top, double right, double bottom) const;

  // What the layout's arrays hold in memory (not the day sections, which are the list's).
  std::size_t byteSize() const;

 private:
  friend class GridLayoutBuilder;

  int columns_ = 1;
  double width_ = 0;
  double tileExtent_ = 0;
  bool groupByDay_ = false;
  std::shared_ptr<const DaySections> sections_;
  std::vector<TimelineMonth> anchors_;
  ChunkedArray<std::int32_t> rowFirst_;
  ChunkedArray<std::int32_t> rowTag_;  // section index << 1 | 1 for a header
  ChunkedArray<double> offsets_;
  ChunkedArray<std::int32_t> rowOfItem_;
  mutable std::once_flag headerRowsOnce_;
  mutable std::vector<std::int32_t> headerRows_;
};

// The column count for a tile-area width and the zoom step's tile size: a = width + 2, the
// nearest whole number of (tile size + 2) in a (halves away from zero), at least 2 from
// a = 196 on, else at least 1; 1 for a width of 0 or less.
int gridColumnCount(double width, double tileSize);

// The layout of the items behind `sections` (DaySections::of with grouping, whole without).
std::shared_ptr<const GridLayout> buildGridLayout(int columns, bool groupByDay,
                                                  std::shared_ptr<const DaySections> sections,
                                                  double width);
// The same from the item list itself.
std::shared_ptr<const GridLayout> buildGridLayout(int columns, bool groupByDay,
                                                  const library::IndexItemList& items,
                                                  double width);
// The layout of a longer list that begins with the items of `layout` (`longer` extends the
// layout's sections): the rows before the last one are kept and shared, and only the added
// items are laid out. Equals a full build over `longer`.
std::shared_ptr<const GridLayout> extendGridLayout(const GridLayout& layout,
                                                   std::shared_ptr<const DaySections> longer);

}  // namespace vellora::views
