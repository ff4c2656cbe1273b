#pragma once

#include "app/kit/mg/menu_entries.h"
#include "app/library/media_entry.h"

#include <QList>

#include <vector>

namespace vellora::views {

// The window's context-menu entries for items of the grid (the selected items, in grid order).
// An empty list opens no menu.
class GridMenuEntries {
 public:
  virtual ~GridMenuEntries() = default;
  virtual std::vector<kit::AppMenuEntry> entriesFor(const QList<library::MediaEntry>& items) = 0;
};

}  // namespace vellora::views
