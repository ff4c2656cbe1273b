#include "app/library/library_service.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/library/departure_recorder.h"
#include "app/library/folder_bookmarks.h"
#include "app/library/library_root_store.h"
#include "app/library/thumbnail_queue.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace vellora::library {

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<QStringList> LibraryService::removeRoot(QString rootId) {
  auto removing = runExclusive([this, rootId] { return removeRootNow(rootId); });
  co_return co_await std::move(removing);
}

QCoro::Task<QStringList> LibraryService::removeRootNow(QString rootId) {
  watches_.erase(rootId);
  watchedPaths_.remove(rootId);
  stoppedWatches_.remove(rootId);
  touchedFolders_.remove(rootId);
  wholeRootScans_.remove(rootId);
  if (accessedPaths_.contains(rootId)) {
    const QString path = accessedPaths_.take(rootId);
    auto stopping = bookmarks_.stopAccess(path);
    co_await std::move(stopping);
  }

  QStringList ids;
  std::exception_ptr failure;
  try {
    auto deleting = roots_.removeRoot(rootId);
    ids = co_await std::move(deleting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The root is still listed with its rows: it must not stay unwatched and without access
    // until the next check, which would not look at a root that seems fine.
    auto restoring = restoreRoot(rootId);
    co_await std::move(restoring);
    std::rethrow_exception(failure);
  }

  for (const QString& id : ids) {
    itemFolders_.remove(id);
    missingItemIds_.remove(id);
  }
  auto evicting = thumbnails_.evict(ids);
  co_await std::move(evicting);
  auto dropping = departures_.dropFingerprints(ids);
  co_await std::move(dropping);
  notifyChanged(true);
  co_return ids;
}

QCoro::Task<> LibraryService::restoreRoot(QString rootId) {
  try {
    for (const LibraryRoot& root : roots_.currentRoots()) {
      if (root.id != rootId) continue;
      auto refreshing = refreshRootAccess(root);
      co_await std::move(refreshing);
      break;
    }
  } catch (const std::exception& e) {
    core::logLine(u"biblioteca",
                  u"falha ao devolver o acesso a uma pasta que ficou: "_s + core::errorTypeName(e));
  }
  syncWatchers();
}

}  // namespace vellora::library
