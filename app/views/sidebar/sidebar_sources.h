#pragma once

#include "app/library/folder_tree.h"
#include "app/library/library_index.h"
#include "app/library/library_root_store.h"
#include "app/views/data/album_list.h"
#include "app/views/data/album_membership.h"
#include "app/views/data/cloud_catalog.h"
#include "app/views/data/feed.h"
#include "app/views/data/section_counts.h"
#include "app/views/data/unified_timeline.h"
#include "app/views/sidebar/sidebar_state.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace vellora::library {
class LibraryService;
}

namespace vellora::views {

class CloudTrashCatalog;

// The cloud trash value of a snapshot: inactive gives 0 whatever the snapshot holds; active
// counts its present media records that are in the cloud trash.
CloudTrashValue cloudTrashValueOf(bool active, const CatalogSnapshot* snapshot);

// The cloud trash value at once, then again for every catalog snapshot.
Feed<CloudTrashValue> watchCloudTrashValue(const CloudTrashCatalog& trash);

// What the sidebar's state holder reads: the roots (each new list, and the current list
// loaded once), the library index's listing (current value first), the folder tree, the
// albums, their membership, the section counts and the cloud trash.
class SidebarSources {
 public:
  virtual ~SidebarSources() = default;
  virtual Feed<library::RootList> roots() const = 0;
  virtual QCoro::Task<library::RootList> currentRoots() const = 0;
  virtual Feed<library::LibraryIndexState> mediaListing() const = 0;
  virtual QCoro::Task<library::FolderTree> folderTree() const = 0;
  virtual Feed<std::vector<AlbumSummary>> albums() const = 0;
  virtual Feed<AlbumMembership> membership() const = 0;
  virtual Feed<SectionCounts> counts() const = 0;
  virtual Feed<CloudTrashValue> cloudTrash() const = 0;
};

// The app's sources. Holds its collaborators, which must outlive it and its feeds.
class LiveSidebarSources final : public SidebarSources {
 public:
  LiveSidebarSources(library::LibraryRootStore& roots, library::LibraryService& reader,
                     library::LibraryIndex& index, const AlbumListSource& albums,
                     const SectionCountsSource& counts, const AlbumMembershipSource& membership,
                     const CloudTrashCatalog& cloudTrash)
      : roots_(roots),
        reader_(reader),
        listing_(index),
        albums_(albums),
        counts_(counts),
        membership_(membership),
        cloudTrash_(cloudTrash) {}

  Feed<library::RootList> roots() const override;
  QCoro::Task<library::RootList> currentRoots() const override;
  Feed<library::LibraryIndexState> mediaListing() const override;
  QCoro::Task<library::FolderTree> folderTree() const override;
  Feed<std::vector<AlbumSummary>> albums() const override;
  Feed<AlbumMembership> membership() const override;
  Feed<SectionCounts> counts() const override;
  Feed<CloudTrashValue> cloudTrash() const override;

 private:
  library::LibraryRootStore& roots_;
  library::LibraryService& reader_;
  IndexListing listing_;
  const AlbumListSource& albums_;
  const SectionCountsSource& counts_;
  const AlbumMembershipSource& membership_;
  const CloudTrashCatalog& cloudTrash_;
};

}  // namespace vellora::views
