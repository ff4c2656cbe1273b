#pragma once

#include "app/library/folder_tree.h"
#include "app/library/library_root_store.h"
#include "app/views/data/album_list.h"
#include "app/views/data/album_membership.h"
#include "app/views/data/section_counts.h"

#include <QSet>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace vellora::views {

// What SidebarState::copyWith replaces; an absent field keeps its value.
struct SidebarStateChanges {
  std::optional<library::RootList> roots = std::nullopt;
  std::optional<library::FolderTree> folderTree = std::nullopt;
  std::optional<QSet<QString>> expandedKeys = std::nullopt;
  std::optional<qint64> totalCount = std::nullopt;
  std::optional<bool> rootsLoaded = std::nullopt;
  std::optional<std::vector<AlbumSummary>> albums = std::nullopt;
  std::optional<AlbumMembership> albumMembership = std::nullopt;
  std::optional<SectionCounts> sectionCounts = std::nullopt;
  std::optional<bool> cloudCatalogActive = std::nullopt;
  std::optional<qint64> cloudTrashCount = std::nullopt;
};

// What the library window's sidebar shows: the folder roots and their tree with item counts
// (and which folders are open), the albums and what they hold, the favourites and videos
// counts, and the cloud trash. Immutable; equal when every field is.
struct SidebarState {
  library::RootList roots;
  library::FolderTree folderTree;  // one node per root
  QSet<QString> expandedKeys;      // folder-tree keys
  qint64 totalCount = 0;           // the root nodes' counts added up
  bool rootsLoaded = false;
  std::vector<AlbumSummary> albums;
  AlbumMembership albumMembership;
  SectionCounts sectionCounts;
  bool cloudCatalogActive = false;
  qint64 cloudTrashCount = 0;

  SidebarState copyWith(const SidebarStateChanges& changes) const;
  bool operator==(const SidebarState&) const = default;
};

// The cloud trash as the sidebar counts it: whether the cloud catalog is active, and how many
// of its media records are in the cloud trash (0 while it is not active).
struct CloudTrashValue {
  bool active = false;
  qint64 count = 0;
  bool operator==(const CloudTrashValue&) const = default;
};

// The events of the sidebar's state holder.
struct SidebarStarted {};
struct SidebarRootsChanged {
  library::RootList roots;
};
struct SidebarTreeLoaded {
  library::FolderTree tree;
  qint64 total = 0;
};
struct SidebarFolderToggled {
  QString key;
  bool expanded = false;
};
struct SidebarAlbumsChanged {
  std::vector<AlbumSummary> albums;
};
struct SidebarMembershipChanged {
  AlbumMembership membership;
};
struct SidebarCountsChanged {
  SectionCounts counts;
};
struct SidebarCloudTrashChanged {
  bool active = false;
  qint64 count = 0;
};
using SidebarEvent =
    std::variant<SidebarStarted, SidebarRootsChanged, SidebarTreeLoaded, SidebarFolderToggled,
                 SidebarAlbumsChanged, SidebarMembershipChanged, SidebarCountsChanged,
                 SidebarCloudTrashChanged>;

}  // namespace vellora::views
