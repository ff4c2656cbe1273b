/*
 * Derives a new sidebar state by copying the current one whole and overwriting the fields that the
 * changes set.
 */
#include "app/views/sidebar/sidebar_state.h"

namespace vellora::views {

SidebarState SidebarState::copyWith(const SidebarStateChanges& changes) const {
  SidebarState next = *this;
  // Presence decides, not the value: a totalCount set to 0 or an empty album list replaces the old
  // one.
  if (changes.roots) next.roots = *changes.roots;
  if (changes.folderTree) next.folderTree = *changes.folderTree;
  if (changes.expandedKeys) next.expandedKeys = *changes.expandedKeys;
  if (changes.totalCount) next.totalCount = *changes.totalCount;
  if (changes.rootsLoaded) next.rootsLoaded = *changes.rootsLoaded;
  if (changes.albums) next.albums = *changes.albums;
  if (changes.albumMembership) next.albumMembership = *changes.albumMembership;
  if (changes.sectionCounts) next.sectionCounts = *changes.sectionCounts;
  if (changes.cloudCatalogActive) next.cloudCatalogActive = *changes.cloudCatalogActive;
  if (changes.cloudTrashCount) next.cloudTrashCount = *changes.cloudTrashCount;
  return next;
}

}  // namespace vellora::views
