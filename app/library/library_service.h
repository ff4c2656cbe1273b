#pragma once

#include "app/core/async_gate.h"
#include "app/core/stream.h"
#include "app/core/value_notifier.h"
#include "app/database/library_index_database.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/library/bounded_calls.h"
#include "app/library/folder_look.h"
#include "app/library/folder_tree.h"
#include "app/library/folder_watcher.h"
#include "app/library/library_index_queries.h"
#include "app/library/library_root.h"
#include "app/library/local_trash_batch.h"
#include "app/library/media_entry.h"
#include "app/library/media_enums.h"
#include "app/library/scan_progress.h"
#include "app/library/scan_result.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace vellora::database {
struct LibraryItemRow;
}

namespace vellora::library {

class DepartureRecorder;
class DownloadFolderStore;
class FolderBookmarks;
class LibraryLocator;
class LibraryRootStore;
class LibraryScanner;
class SystemTrash;
class ThumbnailQueue;
struct MediaEntry;

// Whether the library's files may be read (MediaAccess, media_enums.h). On the desktop they
// always may.
inline bool isMediaAccessGranted(MediaAccess access) {
  return access == MediaAccess::authorized || access == MediaAccess::limited;
}

// Why a whole root is read. Only a sweep (the first scans of a run, the 6 h rescan, a rescan
// the user asked for) deletes the rows that an earlier scan found missing. A catch-up (after
// a watcher lost track of a root, or when a root came back) only brings rows in line, so
// files out of sight for a moment (a folder moved away and back) keep their ids.
enum class WholeScan { sweep, catchUp };

// The library while the app runs: starts it, runs every action that changes it one at a time,
// watches the available roots and rescans touched folders, checks the roots every 20 s and
// rescans them every 6 h, and publishes a throttled change signal, the scan progress and a
// revision counter that the views follow.
//
// One instance for the app's life; its collaborators must outlive it. UI thread only.
class LibraryService {
 public:
  static constexpr qint64 kTouchedFolderDebounceMs = 500;
  static constexpr qint64 kChangeThrottleMs = 800;
  static constexpr qint64 kRootCheckPeriodMs = 20'000;
  static constexpr qint64 kFullRescanPeriodMs = 21'600'000;

  LibraryService(database::LibraryIndexDatabase& db, LibraryRootStore& roots,
                 FolderBookmarks& bookmarks, LibraryScanner& scanner, FolderWatcherFactory watchers,
                 ThumbnailQueue& thumbnails, LibraryLocator& locator, SystemTrash& trash,
                 kit::TimerScheduler& timers, DownloadFolderStore& downloads,
                 DepartureRecorder& departures, RootLooks looks = {});
  // A service without a way to the system trash: trashFiles() moves nothing.
  LibraryService(database::LibraryIndexDatabase& db, LibraryRootStore& roots,
                 FolderBookmarks& bookmarks, LibraryScanner& scanner, FolderWatcherFactory watchers,
                 ThumbnailQueue& thumbnails, LibraryLocator& locator, kit::TimerScheduler& timers,
                 DownloadFolderStore& downloads, DepartureRecorder& departures,
                 RootLooks looks = {});
  ~LibraryService();
  LibraryService(const LibraryService&) = delete;
  LibraryService& operator=(const LibraryService&) = delete;

  // ---- life, serialised actions and signals ----
  QCoro::Task<> start();
  bool started() const { return started_; }

  // Runs `action` after every action queued before it; never two at once. A failing action
  // fails only its own caller. The action is queued at the call, even when the returned task
  // is never awaited.
  template <typename F>
  auto runExclusive(F action) -> std::invoke_result_t<F> {
    struct Pending {
      int& count;
      explicit Pending(int& c) : count(++c) {}
      ~Pending() { --count; }
    } pending(pendingActions_);
    // Asking for the lock before the first suspension queues the action at the call. The
    // awaited tasks are named: GCC 12 destroys temporaries of a co_await expression twice.
    auto locking = exclusive_.lock();
    core::AsyncMutex::Lock lock = co_await std::move(locking);
    auto task = action();
    co_return co_await std::move(task);
  }
  int pendingActions() const { return pendingActions_; }

  // Raises the change signal: at once with `force`, else at most once per 800 ms. With
  // `reported`, every item row that the change touched was named on itemChanges() already.
  void notifyChanged(bool force = false, bool reported = false);
  // Each event tells whether the change may have touched item rows that no batch on
  // itemChanges() named (true), so that a listing must read the library again.
  core::Stream<bool> changes() const { return changes_.stream(); }
  // The ids touched by each committed write of a scan, at once (before its change signal).
  core::Stream<ScanBatch> itemChanges() const { return itemChanges_.stream(); }
  // Passes on the ids that a committed write of a scan touched.
  void reportScanBatch(const ScanBatch& batch) { itemChanges_.publish(batch); }
  const core::ValueNotifier<ScanProgress>& scanProgress() const { return scanProgress_; }
  const core::ValueNotifier<int>& thumbnailRevision() const { return thumbnailRevision_; }

  void syncWatchers();
  MediaAccess mediaAccess() const { return MediaAccess::authorized; }
  static bool folderExists(const QString& path);

  // ---- root availability ----
  // Every look at a root's folder and every bookmark call of these runs off the UI thread
  // and is awaited for at most the bound of the service's RootLooks: a root whose folder or
  // bookmark does not answer in time is unavailable (reason missing) until a check answers.
  QCoro::Task<std::optional<LibraryRoot>> refreshRootAccess(LibraryRoot root);
  QCoro::Task<> checkRoots();
  // True when the root is guarded against an empty listing, the folder at `path` lists no
  // entry at all and the index holds items of the root: the mount point of an absent volume.
  // An error, or a folder that does not answer, gives false.
  QCoro::Task<bool> looksDetached(LibraryRoot root, QString path);
  QCoro::Task<bool> shouldGuardEmptyRoot(LibraryRoot root);
  const QHash<QString, QString>& accessedPaths() const { return accessedPaths_; }

  // ---- scans and what follows them ----
  QCoro::Task<> rescan(std::optional<QString> rootId = std::nullopt,
                       WholeScan kind = WholeScan::sweep);
  // `kind` counts only for a whole root (no `subpaths`); a partial scan never deletes a row.
  QCoro::Task<> scanRoot(QString rootId, std::optional<QStringList> subpaths = std::nullopt,
                         WholeScan kind = WholeScan::sweep);
  void publishUnavailableRoots();
  QStringList availableRootIds() const;

  // ---- the system trash (library_service_trash.cpp) ----
  // Each runs after the actions queued before it, scans included, and never beside another.
  //
  // Moves the files of the local items with those keys ("f:…") to the system trash (the
  // paired video of a live photo after them), deletes the rows of the items whose own file
  // went and raises the change signal at once. An item whose root is unknown or unavailable,
  // whose file is marked missing or that the host did not move stays, and its key is among
  // the batch's not-moved keys.
  QCoro::Task<LocalTrashBatch> trashFiles(QStringList keys);
  // Puts the batch's files back and writes back, unchanged, the rows of the items whose own
  // file came back (to a root still in the library); raises the change signal at once when
  // one did. Answers their ids. The batch is shared, not copied: its rows are read on a pool
  // thread.
  QCoro::Task<QStringList> restoreFiles(std::shared_ptr<const LocalTrashBatch> batch);

  // ---- files downloaded from the cloud (library_service_downloads.cpp) ----
  // The new item of a file added to the download folder, with its file's modification time
  // (epoch ms) and size as the index recorded them.
  struct DownloadedFile {
    MediaEntry entry;
    qint64 modifiedAtMs = 0;
    qint64 size = 0;
  };
  // After the actions queued before it, scans included: copies `file` into a new file of the
  // download root named after `name` (never over an existing one), dates it `takenAt`, scans
  // the root's top folder and answers the new item; none when the root is missing or
  // unavailable, or the file could not be written (logged).
  QCoro::Task<std::optional<DownloadedFile>> addDownloadedFile(QString file, QString name,
                                                               QDateTime takenAt);

  // ---- thumbnails ----
  QCoro::Task<> clearThumbnails();
  // The byte limit of the thumbnail disk cache.
  QCoro::Task<> setThumbnailLimit(qint64 bytes);

  // ---- leaving roots ----
  // Takes a root out of the library, after the actions queued before it: stops watching it,
  // releases its folder access, deletes its row and item rows in one transaction, forgets and
  // evicts its items and drops their fingerprints; answers the removed item ids. The files on
  // disk are never touched. When the deletion fails the root stays, and it is watched and under
  // access again before the error reaches the caller.
  QCoro::Task<QStringList> removeRoot(QString rootId);

  // ---- the index's reading side ----
  MediaEntry itemFromRow(const database::LibraryItemRow& row);
  QCoro::Task<int> countItems();
  QCoro::Task<std::vector<MediaEntry>> queryPage(int start, int end);
  // The same page read on from where the page before it ended (its `last`), so that paging
  // through the whole library does not count off each page's start again. Without a cursor
  // it reads from `start` like the above.
  struct Page {
    std::vector<MediaEntry> items;
    std::optional<LibraryPageCursor> last;  // none for an empty page
  };
  QCoro::Task<Page> queryPage(int start, int end, std::optional<LibraryPageCursor> after);
  // The items from position `start` to `end` (exclusive), in the order of their relative
  // paths, of a folder key ("rootId", or "rootId/rel/folder" for that folder and every depth
  // below it).
  QCoro::Task<std::vector<MediaEntry>> queryFolderPage(QString folderKey, int start, int end);
  // The same page read on from the last path of the page before it (its `lastPath`), so that
  // paging through a large folder does not count off each page's start again. Without a path
  // it reads from `start` like the above.
  struct FolderPage {
    std::vector<MediaEntry> items;
    std::optional<QString> lastPath;  // none for an empty page
  };
  QCoro::Task<FolderPage> queryFolderPage(QString folderKey, int start, int end,
                                          std::optional<QString> afterPath);
  // The items of the rows with those ids (none for an id without a row), in index order.
  QCoro::Task<std::vector<MediaEntry>> queryItems(QStringList ids);
  // The roots and missing marks of the rows made into items one by one (itemFromRow). The
  // items of the index carry their own (LibraryIndexState::rootIdOf, missingKeys).
  const QHash<QString, QString>& itemFolders() const { return itemFolders_; }
  const QSet<QString>& missingItemIds() const { return missingItemIds_; }
  // The bytes of the items under a folder key ("rootId" or "rootId/rel/folder"), or of every
  // item for none.
  QCoro::Task<qint64> totalBytesFor(std::optional<QString> folderKey);
  // One node per root, in the roots' order, with the item counts of every folder. Kept until
  // the list of roots changes or the service signals a change; a tree computed across such a
  // change is answered but not kept. The path query runs on the database's worker and the
  // counting on the global thread pool.
  QCoro::Task<FolderTree> folderTree();
  // The file size in bytes of every library item, by item id (0 where none is recorded).
  QCoro::Task<QHash<QString, qint64>> itemSizes();

 private:
  // library_service_index.cpp: records an item's root and whether its file is missing.
  void noteItem(const QString& id, const QString& folderId, bool missing);

  // Each group of members below belongs to one of the service's source files.

  // library_service.cpp: life, serialised actions, change signal, watchers, timers.
  void onWatchEvent(const QString& rootId, const QString& rootPath, const QString& eventPath);
  void onWatchError(const QString& rootId, const QString& error);
  void flushTouchedFolders();
  void onRootsChanged(const std::vector<LibraryRoot>& roots);
  void sendChange();

  database::LibraryIndexDatabase& db_;
  LibraryRootStore& roots_;
  FolderBookmarks& bookmarks_;
  LibraryScanner& scanner_;
  FolderWatcherFactory watcherFactory_;
  ThumbnailQueue& thumbnails_;
  LibraryLocator& locator_;
  kit::TimerScheduler& timers_;
  DownloadFolderStore& downloads_;
  DepartureRecorder& departures_;

  bool started_ = false;
  core::AsyncMutex exclusive_;
  int pendingActions_ = 0;
  core::Publisher<bool> changes_;
  bool unreported_ = false;  // a pending change touched rows that no batch named
  core::Publisher<ScanBatch> itemChanges_;
  std::optional<qint64> lastChangeMs_;  // monotonic
  kit::Timer throttleTimer_;
  core::ValueNotifier<ScanProgress> scanProgress_;
  core::ValueNotifier<int> thumbnailRevision_{0};
  QSet<QString> knownRootIds_;
  core::Subscription rootsSubscription_;
  core::Subscription thumbnailProgressSubscription_;
  struct Watch {
    std::unique_ptr<FolderWatcher> watcher;
    core::Subscription events;
    core::Subscription errors;
  };
  std::unordered_map<QString, Watch> watches_;
  QHash<QString, QString> watchedPaths_;
  QHash<QString, QSet<QString>> touchedFolders_;
  QSet<QString> wholeRootScans_;  // roots whose watcher lost events: read whole at the flush
  QSet<QString> stoppedWatches_;  // roots whose watcher stopped: made anew at the next sync
  kit::Timer touchedTimer_;
  kit::Timer rootCheckTimer_;
  kit::Timer rescanTimer_;

  // library_service_roots.cpp: root availability.
  QCoro::Task<std::optional<FolderLook>> lookAt(QString path);
  QCoro::Task<bool> detachedBy(LibraryRoot root, FolderLook look);
  // Whether a folder answers at `path` in time and is not an absent volume's mount point.
  QCoro::Task<bool> folderIsThere(LibraryRoot root, QString path);
  FolderLookFunction look_;
  BoundedCalls bounded_;
  QHash<QString, QString> accessedPaths_;
  bool checkingRoots_ = false;

  // library_service_trash.cpp: the system trash.
  QCoro::Task<LocalTrashBatch> trashFilesNow(QStringList keys);
  QCoro::Task<QStringList> restoreFilesNow(std::shared_ptr<const LocalTrashBatch> batch);
  SystemTrash* trash_ = nullptr;

  // library_service_remove.cpp: a root leaving the library.
  QCoro::Task<QStringList> removeRootNow(QString rootId);
  QCoro::Task<> restoreRoot(QString rootId);

  // library_service_downloads.cpp: files downloaded from the cloud.
  QCoro::Task<std::optional<DownloadedFile>> addDownloadedFileNow(QString file, QString name,
                                                                  QDateTime takenAt);

  // library_service_tree.cpp: the folder tree and its cache.
  void dropFolderTree();
  std::optional<FolderTree> folderTreeCache_;
  quint64 folderTreeGeneration_ = 0;
  core::Subscription folderTreeRoots_;

  // library_service_index.cpp: what the views read of items.
  QHash<QString, QString> itemFolders_;
  QSet<QString> missingItemIds_;
};

}  // namespace vellora::library
