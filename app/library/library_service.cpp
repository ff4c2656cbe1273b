/*
 * Keeps the library index in step with the files of its roots: it watches the available roots,
 * turns file events into scans and merges change notices for listeners. start() refreshes access
 * to the roots, sets up watchers and timers, then queues the first scans without waiting for them.
 * From then on watcher events gather in touchedFolders_ and watcher errors in wholeRootScans_;
 * both arm one shared timer, and flushTouchedFolders() empties the two sets into scans run through
 * runExclusive(). syncWatchers() does nothing until start() has set started_.
 */
#include "app/library/library_service.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/library/departure_recorder.h"
#include "app/library/directory_walk.h"
#include "app/library/download_folder_store.h"
#include "app/library/folder_bookmarks.h"
#include "app/library/library_locator.h"
#include "app/library/library_root_store.h"
#include "app/library/library_scanner.h"
#include "app/library/media_files.h"
#include "app/library/thumbnail_queue.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace vellora::library {
namespace {

// Awaits a queued partial scan that nobody waits for, so that its failure is not lost.
QCoro::Task<> logTouchedScanFailure(QCoro::Task<> scan) {
  try {
    co_await std::move(scan);
  } catch (const std::exception& e) {
    core::logLine(u"biblioteca", u"falha ao reler uma pasta tocada: "_s + core::errorTypeName(e));
  } catch (...) {
    core::logLine(u"biblioteca", u"falha ao reler uma pasta tocada: Error"_s);
  }
}

}  // namespace

LibraryService::LibraryService(database::LibraryIndexDatabase& db, LibraryRootStore& roots,
                               FolderBookmarks& bookmarks, LibraryScanner& scanner,
                               FolderWatcherFactory watchers, ThumbnailQueue& thumbnails,
                               LibraryLocator& locator, SystemTrash& trash,
                               kit::TimerScheduler& timers, DownloadFolderStore& downloads,
                               DepartureRecorder& departures, RootLooks looks)
    : LibraryService(db, roots, bookmarks, scanner, std::move(watchers), thumbnails, locator,
                     timers, downloads, departures, std::move(looks)) {
  // Set in the body because a delegating constructor cannot also initialise members; the
  // constructor it delegates to does not touch trash_.
  trash_ = &trash;
}

LibraryService::LibraryService(database::LibraryIndexDatabase& db, LibraryRootStore& roots,
                               FolderBookmarks& bookmarks, LibraryScanner& scanner,
                               FolderWatcherFactory watchers, ThumbnailQueue& thumbnails,
                               LibraryLocator& locator, kit::TimerScheduler& timers,
                               DownloadFolderStore& downloads, DepartureRecorder& departures,
                               RootLooks looks)
    : db_(db),
      roots_(roots),
      bookmarks_(bookmarks),
      scanner_(scanner),
      watcherFactory_(std::move(watchers)),
      thumbnails_(thumbnails),
      locator_(locator),
      timers_(timers),
      downloads_(downloads),
      departures_(departures),
      look_(std::move(looks.look)),
      bounded_(looks.boundMs) {
  // Listens from construction rather than from start(), so a change of roots drops the folder tree
  // even before the service has started.
  folderTreeRoots_ = roots_.rootsStream().listen([this](const RootList&) { dropFolderTree(); });
}

LibraryService::~LibraryService() = default;

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<> LibraryService::start() {
  if (started_) co_return;
  // Set before the first wait, so that a second call made meanwhile returns at once.
  started_ = true;

  auto loading = roots_.roots();
  const RootList roots = co_await std::move(loading);
  for (const LibraryRoot& root : roots) {
    auto refresh = refreshRootAccess(root);
    co_await std::move(refresh);
  }

  knownRootIds_.clear();
  // Read afresh, since the list may have changed while the refreshes were awaited. Filled before
  // listening, with no wait in between, so that onRootsChanged() counts as added only roots that
  // come later; the rescan() at the end covers the present ones.
  for (const LibraryRoot& root : roots_.currentRoots()) knownRootIds_.insert(root.id);
  rootsSubscription_ =
      roots_.rootsStream().listen([this](const RootList& list) { onRootsChanged(list); });

  syncWatchers();
  publishUnavailableRoots();

  thumbnailProgressSubscription_ =
      thumbnails_.progress().changes().listen([this](const ThumbnailProgress& progress) {
        scanProgress_.set(scanProgress_.value().copyWith({.thumbsDone = progress.done,
                                                          .thumbsTotal = progress.total,
                                                          .thumbsRunning = progress.running}));
      });

  rootCheckTimer_ = timers_.periodic(kRootCheckPeriodMs, [this] { checkRoots(); });
  rescanTimer_ = timers_.periodic(kFullRescanPeriodMs, [this] { rescan(); });

  // The first scans are queued; start does not wait for them.
  rescan();
}

// Merges bursts of changes into one event. The first call, a forced one, or one made
// kChangeThrottleMs after the last event sends at once; others wait for the rest of the interval.
// If the interval were 1000 ms and the last event went out at 5000, a call at 5300 would arm a 700
// ms timer. A single call with reported false marks the merged event as unreported, whatever the
// other calls say.
void LibraryService::notifyChanged(bool force, bool reported) {
  if (!reported) unreported_ = true;
  const qint64 now = timers_.clock().monotonicMs();
  if (force || !lastChangeMs_ || now - *lastChangeMs_ >= kChangeThrottleMs) {
    // Without this, a forced send would be followed by the pending one, a second event for the
    // same changes.
    throttleTimer_.cancel();
    sendChange();
    return;
  }
  if (throttleTimer_.isActive()) return;  // the pending event covers this call
  throttleTimer_ =
      timers_.singleShot(kChangeThrottleMs - (now - *lastChangeMs_), [this] { sendChange(); });
}

// The tree is dropped before publishing, so a listener that asks for it does not get the old one.
// The time and the flag are also settled first, so a notifyChanged() made by a listener counts
// towards the next event.
void LibraryService::sendChange() {
  dropFolderTree();
  lastChangeMs_ = timers_.clock().monotonicMs();
  changes_.publish(std::exchange(unreported_, false));
}

void LibraryService::syncWatchers() {
  if (!started_) return;
  QHash<QString, QString> available;  // root id → path
  for (const LibraryRoot& root : roots_.currentRoots()) {
    if (root.available) available.insert(root.id, root.path);
  }

  for (auto it = watches_.begin(); it != watches_.end();) {
    const auto now = available.constFind(it->first);
    // A watcher is tied to the path it was built with, so a root that moved loses its watcher here
    // just like one that is gone, unavailable or stopped; the second loop then builds a new one if
    // the root is available.
    if (now == available.constEnd() || *now != watchedPaths_.value(it->first) ||
        stoppedWatches_.contains(it->first)) {
      watchedPaths_.remove(it->first);
      it = watches_.erase(it);
    } else {
      ++it;
    }
  }
  stoppedWatches_.clear();

  for (const LibraryRoot& root : roots_.currentRoots()) {
    if (!root.available || watches_.contains(root.id)) continue;
    const QString rootId = root.id;
    const QString rootPath = root.path;
    watchedPaths_.insert(rootId, rootPath);
    try {
      // Kept local until both subscriptions exist: if a step throws, the half-built watch is
      // destroyed, the root stays out of watches_ and the next sync tries again.
      Watch watch;
      watch.watcher = watcherFactory_(rootPath);
      watch.events = watch.watcher->events().listen(
          [this, rootId, rootPath](const QString& path) { onWatchEvent(rootId, rootPath, path); });
      watch.errors = watch.watcher->errors().listen(
          [this, rootId](const QString& error) { onWatchError(rootId, error); });
      watches_.emplace(rootId, std::move(watch));
    } catch (const std::exception& e) {
      watchedPaths_.remove(rootId);
      core::logLine(u"biblioteca", u"o vigia de uma pasta não ligou: "_s + core::errorTypeName(e));
    }
  }
}

bool LibraryService::folderExists(const QString& path) {
  return QFileInfo(path).isDir();
}

// Notes the folder of a touched media file, relative to the root. With root /m, the event
// /m/a/b/x.jpg splits into a, b and x.jpg and records a/b; a file directly under the root records
// the empty path.
void LibraryService::onWatchEvent(const QString& rootId, const QString& rootPath,
                                  const QString& eventPath) {
  if (!isPathWithin(eventPath, rootPath)) return;
  // A root that already ends in a slash must not get a second one: for the root /, a two-character
  // prefix would cut /a.jpg down to .jpg.
  const QString prefix = rootPath.endsWith(u'/') ? rootPath : rootPath + u'/';
  const QStringList segments = eventPath.mid(prefix.size()).split(u'/', Qt::SkipEmptyParts);
  if (segments.isEmpty()) return;
  if (!isMediaFileName(segments.last())) return;
  const QStringList folders = segments.first(segments.size() - 1);
  if (std::any_of(folders.begin(), folders.end(),
                  [](const QString& name) { return isSkippedFolderName(name); })) {
    return;
  }
  // A set, so many events in one folder lead to one scan of it.
  touchedFolders_[rootId].insert(folders.join(u'/'));
  touchedTimer_ = timers_.singleShot(kTouchedFolderDebounceMs, [this] { flushTouchedFolders(); });
}

void LibraryService::onWatchError(const QString& rootId, const QString& error) {
  // The sync that ends the check below makes the root a new watcher.
  if (error == FolderWatcher::kStopped) stoppedWatches_.insert(rootId);
  // The watcher lost events or its folder: the root may be gone (the check tells), and what
  // changed meanwhile is unknown, so the whole root is read again after the same quiet.
  checkRoots();
  // In flushTouchedFolders() this outranks folders noted for the same root.
  wholeRootScans_.insert(rootId);
  touchedTimer_ = timers_.singleShot(kTouchedFolderDebounceMs, [this] { flushTouchedFolders(); });
}

void LibraryService::flushTouchedFolders() {
  // Both sets are emptied before any scan is queued, so events that arrive later belong to the
  // next flush.
  const QHash<QString, QSet<QString>> touched = std::exchange(touchedFolders_, {});
  const QSet<QString> whole = std::exchange(wholeRootScans_, {});
  QStringList rootIds = touched.keys();
  for (const QString& id : whole) {
    if (!touched.contains(id)) rootIds << id;
  }
  rootIds.sort();
  for (const QString& rootId : rootIds) {
    std::optional<QStringList> subpaths;
    if (!whole.contains(rootId)) {
      QStringList folders = touched.value(rootId).values();
      folders.sort();
      // Left unset for a root in the whole set, which scanRoot() receives as a request for the
      // entire root.
      subpaths = folders;
    }
    // A whole root read because its watcher lost track is a catch-up: what it finds missing
    // keeps its rows until a sweep.
    auto scan = runExclusive(
        [this, rootId, subpaths] { return scanRoot(rootId, subpaths, WholeScan::catchUp); });
    logTouchedScanFailure(std::move(scan));
  }
}

void LibraryService::onRootsChanged(const std::vector<LibraryRoot>& roots) {
  QSet<QString> ids;
  QStringList added;
  for (const LibraryRoot& root : roots) {
    ids.insert(root.id);
    if (!knownRootIds_.contains(root.id)) added << root.id;
  }
  // Replaced rather than extended, so a root that is removed and later returns counts as new. The
  // watchers come before the rescans, so a file that changes during a scan can still raise an
  // event.
  knownRootIds_ = ids;
  syncWatchers();
  publishUnavailableRoots();
  // A new root is watched and scanned without any call from the code that added it.
  for (const QString& id : added) rescan(id);
}

}  // namespace vellora::library
