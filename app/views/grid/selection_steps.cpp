/*
 * Changes part of a selection by handing the model its own current values for the parts that stay,
 * in one setSelection call per operation.
 */
#include "app/views/grid/selection_steps.h"

namespace vellora::views {

void moveFocus(kit::SelectionModel& selection, const QString& key) {
  // The empty anchor does not clear the current one, because the keep flag asks for it to stay.
  selection.setSelection(selection.selected(), std::nullopt, key,
                         kit::SelectionKeep{.anchor = true});
}

void retainWhere(kit::SelectionModel& selection, const std::function<bool(const QString&)>& keep) {
  QSet<QString> kept;
  bool removed = false;
  for (const QString& key : selection.selected()) {
    if (keep(key)) {
      kept.insert(key);
    } else {
      removed = true;
    }
  }
  // A key that is already absent stays absent, without a call to `keep`.
  const auto passing = [&](const std::optional<QString>& key) {
    return key && keep(*key) ? key : std::nullopt;
  };
  // The current set when nothing left, so that an unchanged selection sends no notification.
  selection.setSelection(removed ? std::move(kept) : selection.selected(),
                         passing(selection.anchor()), passing(selection.focus()));
}

}  // namespace vellora::views
