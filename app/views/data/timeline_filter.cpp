/*
 * Merges the collection and the filter into one set of conditions, then tests each item against
 * them with a single predicate, unless there is nothing to test.
 */
#include "app/views/data/timeline_filter.h"

#include "app/views/data/item_keys.h"

namespace vellora::views {

using library::IndexItemList;
using library::MediaEntry;
using library::MediaKind;
using library::MediaOrigin;

IndexItemList filterItems(const IndexItemList& items, std::optional<GalleryCollection> collection,
                          const TimelineFilter& filter, const ItemKeySet& exclude,
                          const ItemKeySet& include) {
  const bool hiddenOnly = collection == GalleryCollection::hidden;
  const bool favoritesOnly = filter.favoritesOnly || collection == GalleryCollection::favorites;
  // The videos collection overrides the filter's kind, so it lists videos even with a filter for
  // images.
  const TimelineKind kind =
      collection == GalleryCollection::videos ? TimelineKind::videos : filter.kind;
  // hiddenOnly has to be ruled out here: with no hidden keys the hidden collection must come out
  // empty, not as the whole list.
  if (!hiddenOnly && exclude.empty() && !favoritesOnly && kind == TimelineKind::all &&
      filter.where == TimelineWhere::all && filter.backup == TimelineBackup::all) {
    return items;
  }

  const auto keeps = [&](const MediaEntry& item) {
    if (hiddenOnly) return exclude.contains(item);
    if (exclude.contains(item)) return false;
    if (favoritesOnly && !include.contains(item)) return false;
    if (kind == TimelineKind::images && item.kind() != MediaKind::image) return false;
    if (kind == TimelineKind::videos && item.kind() != MediaKind::video) return false;
    const MediaOrigin origin = item.origin();
    // Place and backup are tested separately and both must hold: `cloud` with `withoutCopy` keeps
    // nothing, as one needs origin cloud and the other origin device.
    if (filter.where == TimelineWhere::device && origin == MediaOrigin::cloud) return false;
    if (filter.where == TimelineWhere::cloud && origin != MediaOrigin::cloud) return false;
    if (filter.backup == TimelineBackup::withCopy && origin == MediaOrigin::device) return false;
    if (filter.backup == TimelineBackup::withoutCopy && origin != MediaOrigin::device) {
      return false;
    }
    return true;
  };

  return items.filtered(keeps);
}

}  // namespace vellora::views
