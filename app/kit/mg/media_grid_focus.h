#pragma once

#include "app/kit/mg/grid_layout.h"
#include "app/kit/mg/selection_model.h"

#include <QtGlobal>

#include <memory>
#include <optional>

namespace vellora::kit {

// Where a scroll view stands: its offset, the range the offset may take and the viewport's
// height.
struct GridScrollPosition {
  double offset = 0;
  double minExtent = 0;
  double maxExtent = 0;
  double viewportExtent = 0;
};

// The part of the media grid's state that keyboard moves act through: the grid's state
// derives from it and answers what it reads (item keys, layout, selection, scroll position).
// focusIndex is what the grid hands its MgGridNavigator as onFocusIndex. UI thread only.
class MediaGridFocusState {
 public:
  // Height of the pinned day header that covers the top of the viewport when items are
  // grouped by day, and the grid's padding under its last row.
  static constexpr double kPinnedHeaderExtent = 44;
  static constexpr double kRowGap = 2;
  static constexpr double kBottomPadding = 16;

  virtual ~MediaGridFocusState() = default;

  // Moves the focus to the item at `index` (extending the selection with `extend`) and
  // scrolls it into view; an index outside the item keys is ignored.
  void focusIndex(qsizetype index, bool extend);
  // Scrolls, at once, so that the item's row shows: its top below the pinned header when it
  // lies above, its bottom (with the row gap) above the bottom padding when it lies below.
  // Nothing happens without a layout or a scroll position, or for an index past the layout.
  void scrollIndexIntoView(qsizetype index);

 protected:
  virtual const ItemKeyOrder& itemKeys() const = 0;
  virtual SelectionModel& selection() const = 0;
  // The current layout; none before the first.
  virtual std::shared_ptr<const GridLayout> currentLayout() const = 0;
  virtual bool groupsByDay() const = 0;
  // None while the scroll view is not attached.
  virtual std::optional<GridScrollPosition> scrollPosition() const = 0;
  virtual void jumpTo(double offset) = 0;
};

}  // namespace vellora::kit
