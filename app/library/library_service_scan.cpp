#include "app/library/library_service.h"

#include "app/library/library_root_store.h"

namespace vellora::library {

QCoro::Task<> LibraryService::rescan(std::optional<QString>) {
  co_return;
}

QCoro::Task<> LibraryService::scanRoot(QString, std::optional<QStringList>) {
  co_return;
}

void LibraryService::publishUnavailableRoots() {}

QStringList LibraryService::availableRootIds() const {
  QStringList ids;
  for (const LibraryRoot& root : roots_.currentRoots()) {
    if (root.available) ids << root.id;
  }
  return ids;
}

}  // namespace vellora::library
