#pragma once

#include <QPointer>
#include <QString>

namespace vellora::kit {
class SelectionModel;
}
namespace vellora::shell {
class SectionNavigation;
}

namespace vellora::views {

class DesktopMediaGrid;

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

 private:
  QPointer<DesktopMediaGrid> grid_;
};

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
