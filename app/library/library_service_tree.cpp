#include "app/core/worker.h"
#include "app/library/library_root_store.h"
#include "app/library/library_service.h"

#include <QThreadPool>

namespace vellora::library {

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<FolderTree> LibraryService::folderTree() {
  if (folderTreeCache_) co_return *folderTreeCache_;
  const quint64 generation = folderTreeGeneration_;
  auto loadingRoots = roots_.roots();
  RootList roots = co_await std::move(loadingRoots);
  auto querying = queryAllItemPaths(db_);
  std::vector<LibraryItemPath> paths = co_await std::move(querying);
  // The paths are handed over, so that the million strings are also freed on the pool.
  auto counting = core::runIn(QThreadPool::globalInstance(),
                              [roots = std::move(roots), paths = std::move(paths)]() mutable {
                                FolderTree tree = buildFolderTree(roots, paths);
                                std::vector<LibraryItemPath>().swap(paths);
                                return tree;
                              });
  FolderTree tree = co_await std::move(counting);
  if (generation == folderTreeGeneration_) folderTreeCache_ = tree;
  co_return tree;
}

void LibraryService::dropFolderTree() {
  folderTreeCache_.reset();
  ++folderTreeGeneration_;
}

}  // namespace vellora::library
