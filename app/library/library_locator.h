#pragma once

#include "app/database/library_index_dao.h"
#include "app/library/library_root_store.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellora::library {

// Where a library item's file is: its row, its root and its absolute path. Whether the root
// is available and the file present is for the caller to check.
struct LibraryFileLocation {
  database::LibraryItemRow row;
  LibraryRoot root;
  QString path;

  bool operator==(const LibraryFileLocation&) const = default;
};

// Turns item keys into files. Holds the root store and the library-index database, which
// must outlive it. UI thread only.
class LibraryLocator {
 public:
  LibraryLocator(LibraryRootStore& roots, database::LibraryIndexDatabase& db)
      : roots_(roots), dao_(db) {}
  LibraryLocator(const LibraryLocator&) = delete;
  LibraryLocator& operator=(const LibraryLocator&) = delete;

  // From the cached roots, at once.
  std::optional<LibraryRoot> rootById(const QString& rootId) const;
  // None for a key that is not a local item ("f:…"), an unknown item or a removed root.
  QCoro::Task<std::optional<LibraryFileLocation>> locate(QString itemKey);
  // The absolute path of the item's file when it can be read now: none as for locate(), and
  // none while its root is unavailable or the file is marked missing.
  QCoro::Task<std::optional<QString>> fileForKey(QString itemKey);

 private:
  LibraryRootStore& roots_;
  database::LibraryIndexDao dao_;
};

}  // namespace vellora::library
