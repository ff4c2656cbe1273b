#pragma once

// Keeps the local albums, album members and favourites in step with the bound account's
// cloud catalog. While bound it reconciles both sides 1 s after the last change of the
// snapshot, of the album and favourite tables or of the library listing: the cloud's
// albums, members and favourites are written into the local tables (marked from_account)
// and local edits the cloud lacks become catalog entries for the change uploader. The views'
// album and favourite writes run on its serial chain while the catalog is bound (the catalog
// writer routes them here) and hand their entries to the uploader. Unbinding removes the
// account's rows and keeps the ones made on this computer.
//
// One for the app's life. Holds the uploader, the media client (for its clock), the catalog
// store, the library listing and the timer scheduler, which must outlive it and every
// operation it runs. UI thread only.

#include "app/backup/albums/album_reconciliation.h"
#include "app/backup/api/media_api.h"
#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/core/async_gate.h"
#include "app/core/stream.h"
#include "app/database/catalog_store.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/views/albums/album_change_tracker.h"
#include "app/views/data/unified_timeline.h"

#include <QDateTime>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellora::backup {

class AlbumChangeTracker final : public views::AlbumChangeTracker {
 public:
  static constexpr qint64 kSyncDelayMs = 1000;

  // `random` makes the new album uids (the system's secure generator when none).
  AlbumChangeTracker(CatalogChangeUploader& uploader, MediaApi& api, database::CatalogStore& store,
                     const views::LocalListing& library, kit::TimerScheduler& timers,
                     qint64 syncDelayMs = kSyncDelayMs, QRandomGenerator* random = nullptr);
  ~AlbumChangeTracker() override;
  AlbumChangeTracker(const AlbumChangeTracker&) = delete;
  AlbumChangeTracker& operator=(const AlbumChangeTracker&) = delete;

  // Queues `action` behind the running one and answers its own result or error.
  template <typename T>
  QCoro::Task<T> serialized(std::function<QCoro::Task<T>()> action) {
    return chain_.serialized<T>(std::move(action));
  }

  // Follows the account's catalog, the four tables and the listing, and schedules a sync.
  // The account already bound: nothing.
  void bind(QString accountId);
  // Stops following and removes the account's albums, members and favourites. A failure
  // is logged and swallowed.
  QCoro::Task<> unbind();
  // While bound: a sync on the chain 1 s from now, a pending one moved to then.
  void scheduleSync();
  // Reconciles when the catalog is caught up (bound and loaded, no slice of a newer format,
  // a head read and applied); a failure is logged and swallowed. On the chain.
  QCoro::Task<> syncAlbums();
  // One reconcile whether caught up or not, on the chain; answers what it decided (with
  // the stamps it took). Errors reach the caller.
  QCoro::Task<AlbumReconciliation> reconcile();
  // Hands album and favourite entries to the uploader while cloud-bound; a failure is
  // logged and swallowed (the next reconcile makes the entries again).
  QCoro::Task<> albumChangeSliceWait(std::vector<CatalogEntry> entries);
  // The favourite write of the views, on the chain (setFavorites is the same).
  QCoro::Task<qint64> addFavorites(QStringList keys, bool favorite, QDateTime time);

  // The account's catalog is the uploader's and it may take data: no head read yet, or a
  // quota above 0.
  bool isCloudBound() const override;
  // The views' writes while cloud-bound, each one operation of the chain.
  QCoro::Task<qint64> createAlbum(QString name, QDateTime time) override;
  QCoro::Task<> renameAlbum(qint64 albumId, QString name, QDateTime time) override;
  QCoro::Task<> deleteAlbum(qint64 albumId) override;
  QCoro::Task<> reorderAlbums(std::vector<qint64> albumIds) override;
  QCoro::Task<> setCover(qint64 albumId, QString coverKey, QDateTime time) override;
  QCoro::Task<qint64> addItems(qint64 albumId, QStringList keys, QDateTime time) override;
  QCoro::Task<qint64> removeItems(qint64 albumId, QStringList keys) override;
  QCoro::Task<qint64> setFavorites(QStringList keys, bool favorite, QDateTime time) override;

  const std::optional<QString>& boundAccount() const { return boundAccount_; }
  bool syncPending() const { return syncTimer_.isActive(); }
  // Tests and benchmarks: reconciles started so far.
  int reconcileCount() const { return reconciles_; }

 private:
  QCoro::Task<> unbindInChain();
  QCoro::Task<> syncAlbumsInChain();
  QCoro::Task<AlbumReconciliation> reconcileInChain();
  // `result` must outlive the task (the reconcile awaits it at once).
  QCoro::Task<> applyReconciliation(const AlbumReconciliation& result);
  // Records the albums' present state for the cloud catalog: each gets its uid (a new one
  // when it has none) and a new stamp, and a put goes to albumChangeSliceWait. Not bound:
  // nothing. Albums gone meanwhile are skipped.
  QCoro::Task<> recordAlbumChange(std::vector<qint64> albumIds);
  QCoro::Task<qint64> createInChain(QString name, QDateTime time);
  QCoro::Task<> renameInChain(qint64 albumId, QString name, QDateTime time);
  QCoro::Task<> setCoverInChain(qint64 albumId, QString coverKey, QDateTime time);
  QCoro::Task<qint64> addItemsInChain(qint64 albumId, QStringList keys, QDateTime time);
  QCoro::Task<qint64> removeItemsInChain(qint64 albumId, QStringList keys);
  QCoro::Task<qint64> setFavoritesInChain(QStringList keys, bool favorite, QDateTime time);
  QCoro::Task<> reorderInChain(std::vector<qint64> albumIds);
  QCoro::Task<> deleteInChain(qint64 albumId);
  // The content id of each key: the fingerprint's for library items, the id in a cloud key.
  QCoro::Task<QHash<QString, QString>> contentIdsOfKeys(QStringList keys);
  // What an add or a removal of `keys` compares against: the album's local members and the
  // cloud's member marks, keyed "<album uid>:<content id>" (none without a uid or content id).
  struct AlbumMembers {
    std::optional<QString> uid;
    QHash<QString, QString> contentIds;
    QSet<QString> inAlbum;
    CatalogMarkMap marks;
    std::optional<QString> memberKey(const QString& key) const;
    bool inCloud(const std::optional<QString>& memberKey) const;
  };
  QCoro::Task<AlbumMembers> membersOf(qint64 albumId, std::optional<QString> uid, QStringList keys);
  QString newUid();

  CatalogChangeUploader& uploader_;
  MediaApi& api_;
  database::CatalogStore& store_;
  const views::LocalListing& library_;
  kit::TimerScheduler& timers_;
  const qint64 syncDelayMs_;
  QRandomGenerator* random_;

  std::optional<QString> boundAccount_;
  std::vector<core::Subscription> subscriptions_;
  kit::Timer syncTimer_;
  core::AsyncMutex chain_;
  int reconciles_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::backup
