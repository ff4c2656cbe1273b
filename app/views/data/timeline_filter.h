#pragma once

#include "app/core/enum_text.h"
#include "app/core/value.h"
#include "app/library/index_item_list.h"
#include "app/shell/settings_values.h"

#include <optional>
#include <tuple>

namespace vellora::views {

class ItemKeySet;

// Which media kinds a section shows.
VELLORA_ENUM(TimelineKind, all, images, videos)
// device: items with a copy on this computer (origin device or both); cloud: items only in
// the cloud.
VELLORA_ENUM(TimelineWhere, all, device, cloud)
// withCopy: items with a cloud copy (origin cloud or both); withoutCopy: items only on this
// computer.
VELLORA_ENUM(TimelineBackup, all, withCopy, withoutCopy)
// The three collections a collection source lists.
VELLORA_ENUM(GalleryCollection, favorites, videos, hidden)
// The sort order of a section's items; the synced setting holds it.
using shell::TimelineOrder;

// What the user narrowed a section to. The default shows everything.
struct TimelineFilter {
  TimelineKind kind = TimelineKind::all;
  bool favoritesOnly = false;
  TimelineWhere where = TimelineWhere::all;
  TimelineBackup backup = TimelineBackup::all;

  bool isDefault() const { return *this == TimelineFilter{}; }
  // The filter with each given field replaced.
  TimelineFilter copyWith(std::optional<TimelineKind> kind,
                          std::optional<bool> favoritesOnly = std::nullopt,
                          std::optional<TimelineWhere> where = std::nullopt,
                          std::optional<TimelineBackup> backup = std::nullopt) const {
    return {kind.value_or(this->kind), favoritesOnly.value_or(this->favoritesOnly),
            where.value_or(this->where), backup.value_or(this->backup)};
  }

  auto fields() const { return std::tie(kind, favoritesOnly, where, backup); }
  VELLORA_VALUE(TimelineFilter)
};

// The items (newest first) that a collection, a filter and two key sets let through, in the
// same order. Hidden collection: the items in `exclude` (the hidden keys), nothing else
// counts. Otherwise an item stays when its key is not in `exclude`, it is in `include` (the
// favourite keys) when favourites only (the filter's flag or the favourites collection), and
// its kind, place and backup state match (the videos collection means videos). With nothing
// to test the list itself is answered, shared; a pass that drops few items shares the runs it
// does not touch. One pass with set lookups; any thread.
library::IndexItemList filterItems(const library::IndexItemList& items,
                                   std::optional<GalleryCollection> collection,
                                   const TimelineFilter& filter, const ItemKeySet& exclude,
                                   const ItemKeySet& include);

}  // namespace vellora::views
