/*
 * Turns a grid index into a focused item and, when its row is not fully shown, a jump that brings
 * the row into view.
 */
#include "app/kit/mg/media_grid_focus.h"

#include <algorithm>

namespace vellora::kit {

void MediaGridFocusState::focusIndex(qsizetype index, bool extend) {
  const ItemKeyOrder& keys = itemKeys();
  if (index < 0 || index >= keys.count()) return;
  selection().focusOrExtend(keys.keyAt(index), extend, keys);
  scrollIndexIntoView(index);
}

void MediaGridFocusState::scrollIndexIntoView(qsizetype index) {
  const std::shared_ptr<const GridLayout> layout = currentLayout();
  if (!layout) return;
  const std::optional<GridScrollPosition> position = scrollPosition();
  if (!position) return;
  if (index < 0 || index >= layout->itemCount()) return;

  const double top = layout->offsets[std::size_t(layout->rowOfItem[std::size_t(index)])];
  const double header = groupsByDay() ? kPinnedHeaderExtent : 0;
  double target = 0;
  // The pinned header hides the top 44 px: with a row at 500 and an offset of 480, 456 < 480, so
  // the view jumps to 456.
  if (top - header < position->offset) {
    target = top - header;
  } else {
    const double bottom = top + layout->tileExtent + kRowGap;
    if (bottom <= position->offset + position->viewportExtent) return;
    target = bottom - position->viewportExtent + kBottomPadding;
  }
  // std::clamp needs ordered bounds, which the inner max keeps when maxExtent lies below
  // minExtent.
  jumpTo(
      std::clamp(target, position->minExtent, std::max(position->minExtent, position->maxExtent)));
}

}  // namespace vellora::kit
