/*
 * Answers each request for a section's feed by watching the matching source, and builds the cloud
 * trash feed here from catalog snapshots.
 */
#include "app/views/state/section_sources_set.h"

#include "app/views/data/cloud_catalog.h"
#include "app/views/data/folder_section_source.h"

namespace vellora::views {

Feed<SectionContents> LiveSectionSources::timeline(const TimelineFilter& filter) const {
  return timeline_.watch(filter);
}
Feed<SectionContents> LiveSectionSources::collection(GalleryCollection collection) const {
  return collection_.watch(collection);
}
Feed<SectionContents> LiveSectionSources::hidden() const {
  return hidden_.watch();
}
Feed<SectionContents> LiveSectionSources::folder(const QString& folderId) const {
  return folder_.watch(folderId);
}
Feed<SectionContents> LiveSectionSources::dayItems(const QString& dayKey) const {
  return dayItems_.watch(dayKey);
}
Feed<KeyedItemsView> LiveSectionSources::dayCounts() const {
  return dayCounts_.watch();
}
Feed<AlbumContents> LiveSectionSources::album(qint64 albumId) const {
  return album_.watch(albumId);
}

Feed<library::IndexItemList> LiveSectionSources::cloudTrash() const {
  // The feed captures the catalog source and not this object, so it may outlive the set but not
  // the catalog.
  const CloudCatalogSource* cloud = &cloud_;
  return Feed<library::IndexItemList>([cloud](Feed<library::IndexItemList>::Sink sink) {
    sink->value(cloudTrashEntries(*cloud->snapshot()));
    // The returned subscription is the one on the snapshot stream. A null snapshot gives an empty
    // list, so entries from an earlier snapshot do not linger.
    return cloud->snapshots().listen([sink](const SnapshotRef& snapshot) {
      sink->value(snapshot ? cloudTrashEntries(*snapshot) : library::IndexItemList());
    });
  });
}

}  // namespace vellora::views
