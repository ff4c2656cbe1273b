/*
 * Passes window actions on to the attached grid and handles the ones that need more state.
 * selectDay gathers the grid's layout, items, focus index and scroll offset, and selectDayIn works
 * from those arguments alone. focusItem and revealFocusedItem form a pair around the viewer: the
 * first sets the navigation's open item, and the second clears it and brings selection, scroll
 * position and keyboard focus back to it.
 */
#include "app/views/grid/grid_controller.h"

#include "app/kit/mg/selection_model.h"
#include "app/shell/section_navigation.h"
#include "app/views/grid/day_header.h"
#include "app/views/grid/desktop_media_grid.h"
#include "app/views/grid/grid_layout.h"
#include "app/views/grid/selection_steps.h"

#include <algorithm>
#include <iterator>

namespace vellora::views {

void GridController::revealItem(const QString& key) {
  if (grid_) grid_->revealItem(key);
}

void GridController::focusGrid() {
  if (grid_) grid_->setFocus(Qt::OtherFocusReason);
}

void GridController::selectDay(kit::SelectionModel& selection) {
  if (!grid_) return;
  std::optional<int> focusIndex;
  if (const std::optional<QString>& focus = selection.focus())
    focusIndex = grid_->indexOfKey(*focus);
  selectDayIn(selection, grid_->layout().get(), grid_->items(), focusIndex, grid_->scrollOffset());
}

void selectDayIn(kit::SelectionModel& selection, const GridLayout* layout,
                 const SectionItems& items, std::optional<int> focusIndex, double scrollOffset) {
  if (!layout || layout->entryCount() == 0) return;
  if (!layout->groupByDay()) {
    QStringList keys;
    keys.reserve(qsizetype(items.size()));
    items.forEach([&keys](const library::MediaEntry& item) { keys.append(item.key()); });
    // A partly selected list counts as not selected: with 3 of 10 keys selected this selects all
    // 10, and the next call deselects them.
    selection.setSelected(keys, !selection.containsAll(keys));
    return;
  }
  int row = -1;
  if (focusIndex && *focusIndex >= 0 && *focusIndex < layout->itemCount()) {
    row = layout->rowOfItem(*focusIndex);
  } else {
    // Below the pinned header's band, where the day the user is looking at is drawn.
    row = layout->rowAtOffset(scrollOffset + GridLayout::kHeaderExtent);
  }
  if (row < 0) return;
  // The day's header is the last header row at or above the row.
  const std::vector<std::int32_t>& headers = layout->headerRows();
  // upper_bound finds the first header below the row, so the one before it is the row's own, even
  // when the row is itself a header. With headers at 0, 3 and 7, rows 3 and 5 both give 3.
  const auto after = std::upper_bound(headers.begin(), headers.end(), row);
  if (after == headers.begin()) return;
  toggleDaySelection(selection, items, layout->entry(*std::prev(after)));
}

void focusItem(shell::SectionNavigation& navigation, kit::SelectionModel& selection,
               const QString& key) {
  moveFocus(selection, key);
  if (navigation.openItem() == key) return;
  navigation.setOpenItem(key);
  navigation.setRememberedFocus(navigation.currentSection(), key);
}

void revealFocusedItem(shell::SectionNavigation& navigation, kit::SelectionModel& selection,
                       GridController& controller) {
  // Copied before the clear, which would leave no key to reveal.
  const std::optional<QString> key = navigation.openItem();
  navigation.clearOpenItem();
  if (!key) return;
  if (!selection.selected().isEmpty()) selection.selectOnly(*key);
  controller.revealItem(*key);
  // After the frame that the reveal asks for.
  QPointer<DesktopMediaGrid> grid = controller.grid();
  QMetaObject::invokeMethod(
      grid ? static_cast<QObject*>(grid.data()) : &selection,
      [grid] {
        // Null when no grid was attached; the selection model then only serves as the context
        // object of the queued call.
        if (grid) grid->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

}  // namespace vellora::views
