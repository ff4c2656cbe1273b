#include "app/library/download_folder_store.h"

namespace vellora::library {

QCoro::Task<std::optional<LibraryRoot>> DownloadFolderStore::downloadRoot() {
  // Named tasks: GCC 12 destroys temporaries of a co_await expression twice.
  auto read = preferences_.downloadFolderId();
  const std::optional<QString> id = co_await std::move(read);
  if (!id) co_return std::nullopt;
  auto loaded = roots_.roots();
  const RootList roots = co_await std::move(loaded);
  for (const LibraryRoot& root : roots) {
    if (root.id == *id) co_return root;
  }
  co_return std::nullopt;
}

}  // namespace vellora::library
