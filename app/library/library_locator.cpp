/*
 * Resolves an item key in two steps: the database gives the item's row, then the cached roots are
 * searched for the row's folder id. fileForKey() builds on locate() and adds the checks on
 * availability and missing files.
 */
#include "app/library/library_locator.h"

namespace vellora::library {

std::optional<LibraryRoot> LibraryLocator::rootById(const QString& rootId) const {
  for (const LibraryRoot& root : roots_.currentRoots()) {
    if (root.id == rootId) return root;
  }
  return std::nullopt;
}

QCoro::Task<std::optional<LibraryFileLocation>> LibraryLocator::locate(QString itemKey) {
  if (!itemKey.startsWith(u"f:")) co_return std::nullopt;
  // Named tasks: GCC 12 destroys temporaries of a co_await expression twice.
  auto loaded = roots_.roots();
  // The list itself is not needed: this wait fills the cache that rootById() reads, which before
  // the first load is empty and would make every root look removed.
  co_await std::move(loaded);
  auto query = dao_.queryLibraryItemById(itemKey);
  const std::optional<database::LibraryItemRow> row = co_await std::move(query);
  if (!row) co_return std::nullopt;
  const std::optional<LibraryRoot> root = rootById(row->folderId);
  if (!root) co_return std::nullopt;
  co_return LibraryFileLocation{*row, *root, joinRootPath(root->path, row->relPath)};
}

QCoro::Task<std::optional<QString>> LibraryLocator::fileForKey(QString itemKey) {
  auto locating = locate(std::move(itemKey));
  const std::optional<LibraryFileLocation> location = co_await std::move(locating);
  if (!location || !location->root.available || location->row.missingSince) co_return std::nullopt;
  co_return location->path;
}

}  // namespace vellora::library
