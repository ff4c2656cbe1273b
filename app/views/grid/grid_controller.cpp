#include "app/views/grid/grid_controller.h"

#include "app/kit/mg/selection_model.h"
#include "app/shell/section_navigation.h"
#include "app/views/grid/desktop_media_grid.h"
#include "app/views/grid/selection_steps.h"

namespace vellora::views {

void GridController::revealItem(const QString& key) {
  if (grid_) grid_->revealItem(key);
}

void GridController::focusGrid() {
  if (grid_) grid_->setFocus(Qt::OtherFocusReason);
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
        if (grid) grid->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

}  // namespace vellora::views
