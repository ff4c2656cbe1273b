/*
 * Supplies the sidebar's data by passing each request on to the store, reader or source behind it.
 * Only the cloud trash is worked out here: every catalog snapshot is reduced to an active flag and
 * a count.
 */
#include "app/views/sidebar/sidebar_sources.h"

#include "app/library/library_service.h"
#include "app/views/data/cloud_trash_catalog.h"
#include "app/views/data/roots_source.h"

namespace vellora::views {

CloudTrashValue cloudTrashValueOf(bool active, const CatalogSnapshot* snapshot) {
  if (!active) return {};
  CloudTrashValue value{.active = true};
  const PresentMedia present = snapshot ? snapshot->presentMedia() : nullptr;
  // An active catalog with no snapshot, or with no list of present media, still reports active,
  // with a count of 0.
  if (!present) return value;
  for (const database::CatalogMediaEntry& record : *present) {
    if (record.media && record.media->trashedAt) ++value.count;
  }
  return value;
}

Feed<CloudTrashValue> watchCloudTrashValue(const CloudTrashCatalog& trash) {
  // The lambdas below keep this address, so the catalog must outlive the feed and its listeners.
  const CloudTrashCatalog* catalog = &trash;
  return Feed<CloudTrashValue>([catalog](Feed<CloudTrashValue>::Sink sink) {
    const SnapshotRef current = catalog->snapshot();
    sink->value(cloudTrashValueOf(catalog->catalogActive(), current.get()));
    return catalog->watchCatalog().listen([catalog, sink](const SnapshotRef& snapshot) {
      // The active flag is read anew for each snapshot, not kept from the start.
      sink->value(cloudTrashValueOf(catalog->catalogActive(), snapshot.get()));
    });
  });
}

Feed<library::RootList> LiveSidebarSources::roots() const {
  return watchRoots(roots_);
}

QCoro::Task<library::RootList> LiveSidebarSources::currentRoots() const {
  return roots_.roots();
}

Feed<library::LibraryIndexState> LiveSidebarSources::mediaListing() const {
  return watchMediaListing(listing_);
}

QCoro::Task<library::FolderTree> LiveSidebarSources::folderTree() const {
  return reader_.folderTree();
}

Feed<std::vector<AlbumSummary>> LiveSidebarSources::albums() const {
  return albums_.watch();
}

Feed<AlbumMembership> LiveSidebarSources::membership() const {
  return membership_.watch();
}

Feed<SectionCounts> LiveSidebarSources::counts() const {
  return counts_.watch();
}

Feed<CloudTrashValue> LiveSidebarSources::cloudTrash() const {
  return watchCloudTrashValue(cloudTrash_);
}

}  // namespace vellora::views
