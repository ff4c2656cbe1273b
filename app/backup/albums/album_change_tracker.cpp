/*
 * Follows the uploader's snapshots, the table updates and the library listing, and folds a burst
 * of changes into one delayed reconcile. A reconcile reads on the UI thread, decides on a pool
 * thread, then comes back to the UI thread to draw stamps and write. The entry points queue
 * through serialized; the methods ending in InChain are the bodies that already hold the chain and
 * call each other directly, since queueing and awaiting from inside would wait for itself.
 * boundAccount_ gates the scheduling and the cloud side of the work.
 */
#include "app/backup/albums/album_change_tracker.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/core/worker.h"
#include "app/library/random_hex_id.h"
#include "app/views/data/item_keys.h"

#include <QThreadPool>

#include <exception>

namespace vellora::backup {
namespace {

const QString kTrackerLogArea = QStringLiteral("backup");

// The tables whose writes can change what a reconcile decides.
const QSet<QString> kTrackedTables = {
    QStringLiteral("favorite_model"), QStringLiteral("album_model"),
    QStringLiteral("album_item_model"), QStringLiteral("media_fingerprint_model")};

// The reconcile runs off the UI thread, where the sync clock may not be read: it takes
// numbered stand-ins that the UI thread swaps for real stamps, in the same order.
const QChar kStampStandIn(0x1);

// The first call of a run gives U+0001 followed by "0", the next U+0001 followed by "1"; the
// number is the index resolveStamp reads back.
QString stampStandIn(int n) {
  return QString(kStampStandIn) + QString::number(n);
}

// A stamp without the marker came from the cloud or from an existing row and stays as it is. With
// the marker, mid(1) leaves the number: marker and "2" takes stamps[2].
void resolveStamp(QString& hlc, const QStringList& stamps) {
  if (hlc.startsWith(kStampStandIn)) hlc = stamps.value(hlc.mid(1).toInt());
}

struct StampedReconciliation {
  AlbumReconciliation result;
  int stamps = 0;
};

}  // namespace

AlbumChangeTracker::AlbumChangeTracker(CatalogChangeUploader& uploader, MediaApi& api,
                                       database::CatalogStore& store,
                                       const views::LocalListing& library,
                                       kit::TimerScheduler& timers, qint64 syncDelayMs,
                                       QRandomGenerator* random)
    : uploader_(uploader),
      api_(api),
      store_(store),
      library_(library),
      timers_(timers),
      syncDelayMs_(syncDelayMs),
      random_(random) {}

// The timer callback shares this flag and tests it before it touches the tracker, so a late call
// after destruction does nothing.
AlbumChangeTracker::~AlbumChangeTracker() {
  *alive_ = false;
}

QString AlbumChangeTracker::newUid() {
  return library::randomHexId(random_);
}

void AlbumChangeTracker::bind(QString accountId) {
  core::assertUiThread("AlbumChangeTracker::bind");
  if (boundAccount_ == accountId) return;
  // The old listeners go first, so that binding another account does not leave two sets that each
  // schedule a sync.
  subscriptions_.clear();
  boundAccount_ = std::move(accountId);
  subscriptions_.push_back(
      uploader_.snapshotStream().listen([this](const CatalogSnapshot&) { scheduleSync(); }));
  subscriptions_.push_back(
      store_.database().tableUpdates().listen([this](const database::TableSet& tables) {
        if (tables.intersects(kTrackedTables)) scheduleSync();
      }));
  subscriptions_.push_back(
      views::watchMediaListing(library_).listen([this](const auto&) { scheduleSync(); }));
  // The first sync after binding does not depend on a listener being called.
  scheduleSync();
}

QCoro::Task<> AlbumChangeTracker::unbind() {
  return serialized<void>([this] { return unbindInChain(); });
}

QCoro::Task<> AlbumChangeTracker::unbindInChain() {
  syncTimer_.cancel();
  subscriptions_.clear();
  if (!boundAccount_) co_return;
  // Cleared before the first co_await: while the rows are being removed, scheduleSync returns at
  // once and isCloudBound answers false, so the removals do not start a new reconcile.
  boundAccount_.reset();
  try {
    auto favorites = store_.favorites.removeAccountFavorites();
    co_await favorites;
    auto albums = store_.albums.removeAccountAlbums();
    co_await albums;
  } catch (...) {
    core::logLine(kTrackerLogArea, QStringLiteral("os álbuns da conta não saíram (") +
                                       core::errorTypeName(std::current_exception()) + u')');
  }
}

void AlbumChangeTracker::scheduleSync() {
  if (!boundAccount_) return;
  // Replacing the timer restarts the delay: with 1000 ms, changes at 0, 400 and 900 ms lead to one
  // sync at 1900 ms.
  syncTimer_ = timers_.singleShot(syncDelayMs_, [this, alive = alive_] {
    if (!*alive) return;
    auto syncing = syncAlbums();
    (void)syncing;  // runs on the chain by itself
  });
}

bool AlbumChangeTracker::isCloudBound() const {
  // An uploader bound to another account, or to none, makes this false even while an account is
  // bound here.
  if (!boundAccount_ || uploader_.boundAccount() != boundAccount_) return false;
  const std::optional<CatalogHead>& head = uploader_.lastHead();
  return !head || head->usage.quotaBytes > 0;
}

QCoro::Task<> AlbumChangeTracker::syncAlbums() {
  return serialized<void>([this] { return syncAlbumsInChain(); });
}

QCoro::Task<> AlbumChangeTracker::syncAlbumsInChain() {
  // An older client must not overwrite newer cloud data with a view that is behind.
  const std::optional<CatalogHead>& head = uploader_.lastHead();
  // Tested inside the chain, as the state can move while the sync is queued. Unlike isCloudBound
  // this needs a head: with lastSeq 42 and appliedSeq 41 the run ends here, and a later snapshot,
  // table or listing change schedules the next one.
  if (!isCloudBound() || !uploader_.boundAccount() || !uploader_.loaded() ||
      uploader_.versionUnsupported() || !head || uploader_.state().appliedSeq < head->lastSeq) {
    co_return;
  }
  try {
    auto reconciling = reconcileInChain();
    co_await reconciling;
  } catch (...) {
    core::logLine(kTrackerLogArea, QStringLiteral("os álbuns e os favoritos esperam (") +
                                       core::errorTypeName(std::current_exception()) + u')');
  }
}

QCoro::Task<AlbumReconciliation> AlbumChangeTracker::reconcile() {
  return serialized<AlbumReconciliation>([this] { return reconcileInChain(); });
}

QCoro::Task<AlbumReconciliation> AlbumChangeTracker::reconcileInChain() {
  ++reconciles_;
  // Both are taken once as values, so that the whole reconcile decides from one cloud state and
  // one listing although either can change during the awaits below.
  const CatalogSnapshot snapshot = uploader_.snapshot();
  const library::LibraryIndexState listed = library_.state();
  // The ids the catalog's marks need are gathered on a pool thread while the tables are read.
  auto needing = core::runIn(QThreadPool::globalInstance(),
                             [snapshot] { return contentIdsNeededBy(snapshot); });
  std::vector<database::FavoriteModelData> favorites;
  std::vector<views::Album> albums;
  std::vector<database::AlbumItemModelData> items;
  // C++ does not allow co_await in a catch handler, so the error is kept here and thrown again
  // once the pool job has ended.
  std::exception_ptr readFailure;
  try {
    auto favoritesReading = store_.favorites.favoriteRows();
    favorites = co_await favoritesReading;
    auto albumsReading = views::loadAlbums(store_.albums);
    albums = co_await albumsReading;
    auto itemsReading = store_.albums.albumItemRows();
    items = co_await itemsReading;
  } catch (...) {
    readFailure = std::current_exception();
  }
  // Awaited also on a failed read: the job must not outlive the task that waits for it.
  QSet<QString> needed = co_await needing;
  if (readFailure) std::rethrow_exception(readFailure);
  auto assetReading = store_.cloud.assetIdsByContentId(std::move(needed));
  QHash<QString, QStringList> assetIds = co_await assetReading;
  QStringList coverKeys;
  int withoutUid = 0;
  for (const views::Album& album : albums) {
    // A cloud key already carries its content id, so only covers that are library items need the
    // lookup.
    if (album.coverKey && !views::isCloudKey(*album.coverKey)) coverKeys << *album.coverKey;
    if (!album.uid) ++withoutUid;
  }
  auto coverReading = store_.cloud.contentIdsFor(coverKeys);
  QHash<QString, QString> covers = co_await coverReading;
  // Drawn here because random_ stays on the UI thread. The reconcile asks for one uid per album
  // row without one, so this list is exactly long enough.
  QStringList uids;
  for (int i = 0; i < withoutUid; ++i) uids << newUid();

  // The empty braces are keysByContent, which the pool job fills below.
  AlbumReconcileInputs inputs{
      std::move(favorites), std::move(albums), std::move(items), snapshot, {}, std::move(covers)};
  auto computing = core::runIn(
      QThreadPool::globalInstance(),
      [inputs = std::move(inputs), assetIds = std::move(assetIds), listed, uids]() mutable {
        // Only files in the library now stand for the cloud's content.
        const library::ItemsByKey present = listed.byKey();
        for (auto it = assetIds.cbegin(); it != assetIds.cend(); ++it) {
          QStringList keys;
          for (const QString& key : it.value()) {
            if (present.contains(key)) keys << key;
          }
          // Content with asset ids a and b, of which only b is in the listing, maps to [b]. With
          // neither there it gets no entry, so no local rows are made for it.
          if (!keys.isEmpty()) inputs.keysByContent.insert(it.key(), keys);
        }
        StampedReconciliation out;
        qsizetype nextUid = 0;
        // Both callbacks are used only during this call, so they may refer to the job's locals.
        out.result = reconcileAlbums(
            inputs, [&out] { return stampStandIn(out.stamps++); },
            [&uids, &nextUid] { return uids.value(nextUid++); });
        return out;
      });
  StampedReconciliation computed = co_await computing;
  QStringList stamps;
  for (int i = 0; i < computed.stamps; ++i) stamps << api_.nextHlc();
  AlbumReconciliation result = std::move(computed.result);
  for (CatalogEntry& entry : result.entries) resolveStamp(entry.hlc, stamps);
  for (database::AlbumInsert& insert : result.albumsToInsert) resolveStamp(insert.hlc, stamps);
  for (database::AlbumUpdate& update : result.albumsToUpdate) resolveStamp(update.hlc, stamps);

  auto applying = applyReconciliation(result);
  co_await applying;
  co_return result;
}

QCoro::Task<> AlbumChangeTracker::applyReconciliation(const AlbumReconciliation& result) {
  // A write to a tracked table schedules another sync, so writing without need would keep the
  // reconciles going. The tables come before the entries: if a table write throws, nothing has
  // been handed to the uploader.
  if (result.touchesFavourites()) {
    auto writing =
        store_.favorites.applyFavoriteChanges(result.favouritesToAdd, result.favouritesToRemove);
    co_await writing;
  }
  if (result.touchesAlbums()) {
    auto writing = store_.albums.applyAlbumChanges(result.itemsToInsert, result.albumsToInsert,
                                                   result.albumIdsToDelete, timers_.clock().now(),
                                                   result.itemsToRemove, result.albumsToUpdate);
    co_await writing;
  }
  if (!result.entries.empty()) {
    auto adding = uploader_.addEntries(result.entries);
    co_await adding;
  }
}

QCoro::Task<> AlbumChangeTracker::albumChangeSliceWait(std::vector<CatalogEntry> entries) {
  // Checked again because the uploader's account or quota can change while the caller awaits its
  // own writes.
  if (entries.empty() || !isCloudBound()) co_return;
  try {
    auto adding = uploader_.addEntries(std::move(entries));
    co_await adding;
  } catch (...) {
    core::logLine(kTrackerLogArea, QStringLiteral("a mudança do álbum ou do favorito espera (") +
                                       core::errorTypeName(std::current_exception()) + u')');
  }
}

}  // namespace vellora::backup
