#pragma once

#include <cstdint>
#include <vector>

namespace vellora::kit {

// One entry of a media grid's layout, top to bottom: a day header or a row of tiles. A header
// spans its day's items (first index, count); a row holds its own items (1 to the column count).
struct GridLayoutEntry {
  enum class Kind : std::uint8_t { header, row };
  Kind kind = Kind::row;
  std::int32_t firstIndex = 0;
  std::int32_t count = 0;

  bool isRow() const { return kind == Kind::row; }
  bool operator==(const GridLayoutEntry&) const = default;
};

// The geometry of a media grid as the kit reads it: the entries in display order, the top of
// each, the row of each item and the tile extent. The grid builds one whenever its width, tile
// size, items or grouping change and shares it read-only (std::shared_ptr<const GridLayout>);
// holders compare layouts by identity, so a new layout is always a new object. Plain data, any
// thread may read it.
//
// The grid fills it and may carry more of its own geometry beside these fields.
struct GridLayout {
  std::vector<GridLayoutEntry> entries;
  // Top of every entry in pixels from the top of the content, and one more element: the total
  // extent. Non-decreasing.
  std::vector<double> offsets;
  // For every item, the index in `entries` of the row that holds it.
  std::vector<std::int32_t> rowOfItem;
  // Height of a tile row without the 2 px gap under it.
  double tileExtent = 0;

  std::int32_t itemCount() const { return static_cast<std::int32_t>(rowOfItem.size()); }
  double totalExtent() const { return offsets.empty() ? 0 : offsets.back(); }
};

}  // namespace vellora::kit
