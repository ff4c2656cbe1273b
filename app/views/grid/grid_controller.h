#pragma once

#include <QPointer>
#include <QString>

#include <optional>

namespace vellora::kit {
class SelectionModel;
}
namespace vellora::shell {
class SectionNavigation;
}

namespace vellora::views {

class DesktopMediaGrid;
class GridLayout;
class SectionItems;

// The window's handle on the grid of the section it shows: attached by the grid's owner while
// the grid lives; every operation does nothing while no grid is attached. UI thread only.
class GridController {
 public:
  void attach(DesktopMediaGrid* grid) { grid_ = grid; }
  DesktopMediaGrid* grid() const { return grid_; }

  // Focuses the item and shows it (DesktopMediaGrid::revealItem).
  void revealItem(const QString& key);
  // Gives the grid the keyboard focus.
  void focusGrid();
  // The window's Select Day on the attached grid (selectDayIn), with its focus item when listed
  // and its current scroll offset.
  void selectDay(kit::SelectionModel& selection);

 private:
  QPointer<DesktopMediaGrid> grid_;
};

// Select Day: with day groups, toggles the whole day (toggleDaySelection) of the focused item,
// else of the row 44 px below the top of the visible area; without day groups, selects every
// item, or deselects them all when all are selected already. Nothing without rows. The anchor
// and the focus stay.
void selectDayIn(kit::SelectionModel& selection, const GridLayout* layout,
                 const SectionItems& items, std::optional<int> focusIndex, double scrollOffset);

// The window's steps around the viewer.

// Opens `key` (the grid's activate-item input): the focus moves to it, the selected keys and
// the anchor stay, and it becomes the open item and the section's remembered item.
void focusItem(shell::SectionNavigation& navigation, kit::SelectionModel& selection,
               const QString& key);

// Closing the viewer: the open item is cleared; a non-empty selection becomes that item alone
// (an empty one stays empty); the grid reveals it and takes the keyboard focus after the frame.
void revealFocusedItem(shell::SectionNavigation& navigation, kit::SelectionModel& selection,
                       GridController& controller);

}  // namespace vellora::views
