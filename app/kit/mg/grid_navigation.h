#pragma once

#include "app/kit/mg/grid_layout.h"
#include "app/kit/theme/kit_enums.h"

#include <QHash>
#include <QtGlobal>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vellora::kit {

// The navigation keys (Qt::Key) and their moves, built on first use.
const QHash<int, MgGridMove>& gridMoveKeys();

// What a grid tells its keyboard navigator: how many items it has and where a move from an
// item lands (an index; the navigator clamps it into the list).
class MgGridNavigationModel {
 public:
  virtual ~MgGridNavigationModel() = default;
  virtual qsizetype itemCount() const = 0;
  virtual qsizetype targetIndex(qsizetype current, MgGridMove move, int rowsPerPage) const = 0;
};

// Moves over a GridLayout: left and right step through the items across row ends, up and down
// (and pages) step over rows, skipping day headers and keeping the column where the target
// row is long enough. Made for one layout and kept as long as it; the list of row positions
// among the entries is built on the first row step. UI thread only.
class GridLayoutNavigation final : public MgGridNavigationModel {
 public:
  explicit GridLayoutNavigation(std::shared_ptr<const GridLayout> layout);

  qsizetype itemCount() const override { return layout_->itemCount(); }
  qsizetype targetIndex(qsizetype current, MgGridMove move, int rowsPerPage) const override;

  // The item in the same column `delta` rows away (clamped to the first and last row; the
  // index itself when that is its own row).
  qsizetype stepRows(qsizetype index, int delta) const;
  // The ordinal of the item's row among the rows (headers not counted): a binary search.
  qsizetype rowOfItem(qsizetype index) const;
  const std::vector<std::int32_t>& rowPositions() const;
  const GridLayout& layout() const { return *layout_; }

 private:
  std::shared_ptr<const GridLayout> layout_;
  mutable std::optional<std::vector<std::int32_t>> rowPositions_;
};

}  // namespace vellora::kit
