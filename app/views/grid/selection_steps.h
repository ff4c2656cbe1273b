#pragma once

#include "app/kit/mg/selection_model.h"

#include <QString>

#include <functional>

namespace vellora::views {

// The views' operations on the window's selection, each through setSelection and so silent
// when nothing changes.

// The focus moves to `key`; the selected keys and the anchor stay.
void moveFocus(kit::SelectionModel& selection, const QString& key);

// Keeps the selected keys that pass `keep`; an anchor or focus that fails becomes none.
void retainWhere(kit::SelectionModel& selection, const std::function<bool(const QString&)>& keep);

}  // namespace vellora::views
