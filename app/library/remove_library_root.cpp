#include "app/library/remove_library_root.h"

#include "app/library/catalog_link_purger.h"
#include "app/library/library_index.h"
#include "app/library/library_service.h"

namespace vellora::library {

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<int> RemoveLibraryRoot::call(QString rootId) {
  auto removing = service_.removeRoot(rootId);
  const QStringList ids = co_await std::move(removing);
  if (ids.isEmpty()) co_return 0;
  index_.dropItems(ids);
  auto purging = purger_.purgeCatalogLinksFor(ids);
  co_await std::move(purging);
  co_return static_cast<int>(ids.size());
}

}  // namespace vellora::library
