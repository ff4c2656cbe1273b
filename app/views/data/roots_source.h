#pragma once

#include "app/library/library_root_store.h"
#include "app/views/data/feed.h"

namespace vellora::views {

// The folder roots, each time the list changes (nothing on listen: the current list is
// LibraryRootStore::currentRoots). The store must outlive the feed.
inline Feed<library::RootList> watchRoots(const library::LibraryRootStore& store) {
  return Feed<library::RootList>::fromStream(store.rootsStream());
}

}  // namespace vellora::views
