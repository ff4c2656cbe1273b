#pragma once

#include "app/database/catalog_store.h"
#include "app/library/library_index.h"
#include "app/library/media_enums.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

namespace vellora::library {

// After a full read of the index: removes the favourite, hidden and album links of local
// item keys that are no longer in the library. Cloud keys are left alone.
//
// An index that came back empty is not trusted to mean that the library is empty (a
// library database that was reset or could not be read looks the same): then nothing is
// removed, so that the albums and favourites of every local item survive until the items
// come back. Items that really leave the library have their links purged when they leave.
//
// Holds the catalog store, which must outlive it. UI thread.
class LibraryLinkCleanup {
 public:
  explicit LibraryLinkCleanup(database::CatalogStore& catalog) : catalog_(catalog) {}
  LibraryLinkCleanup(const LibraryLinkCleanup&) = delete;
  LibraryLinkCleanup& operator=(const LibraryLinkCleanup&) = delete;

  // The live keys are those of `live`'s items. Passes the catalog's errors on.
  QCoro::Task<> call(LibraryIndexState live, MediaAccess access);

 private:
  database::CatalogStore& catalog_;
};

}  // namespace vellora::library
