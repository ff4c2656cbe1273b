#include "app/library/library_service.h"

#include "app/library/departure_recorder.h"
#include "app/library/download_folder_store.h"
#include "app/library/folder_bookmarks.h"
#include "app/library/library_locator.h"
#include "app/library/library_root_store.h"
#include "app/library/library_scanner.h"
#include "app/library/thumbnail_queue.h"

#include <QFileInfo>

namespace vellora::library {

LibraryService::LibraryService(database::LibraryIndexDatabase& db, LibraryRootStore& roots,
                               FolderBookmarks& bookmarks, LibraryScanner& scanner,
                               FolderWatcherFactory watchers, ThumbnailQueue& thumbnails,
                               LibraryLocator& locator, kit::TimerScheduler& timers,
                               DownloadFolderStore& downloads, DepartureRecorder& departures)
    : db_(db),
      roots_(roots),
      bookmarks_(bookmarks),
      scanner_(scanner),
      watcherFactory_(std::move(watchers)),
      thumbnails_(thumbnails),
      locator_(locator),
      timers_(timers),
      downloads_(downloads),
      departures_(departures) {}

LibraryService::~LibraryService() = default;

QCoro::Task<> LibraryService::start() {
  started_ = true;
  co_return;
}

void LibraryService::notifyChanged(bool) {
  sendChange();
}

void LibraryService::sendChange() {
  lastChangeMs_ = timers_.clock().monotonicMs();
  changes_.publish(true);
}

void LibraryService::syncWatchers() {}

bool LibraryService::folderExists(const QString& path) {
  return QFileInfo(path).isDir();
}

void LibraryService::onWatchEvent(const QString&, const QString&, const QString&) {}

void LibraryService::flushTouchedFolders() {}

void LibraryService::onRootsChanged(const std::vector<LibraryRoot>&) {}

}  // namespace vellora::library
