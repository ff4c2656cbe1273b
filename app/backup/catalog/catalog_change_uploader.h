#pragma once

// The one owner of this device's cloud catalog for the bound account: the snapshot, the
// stored state (row 1 of catalog_state_model) and the mirror. Producers hand it entries; it
// applies them at once and uploads them as change slices in the background, sends cloud-trash
// requests, refreshes the catalog from the server's head and compacts it. Every catalog
// operation runs on one serial chain, one at a time; a failure reaches its caller and never
// blocks the next. UI thread only.

#include "app/backup/api/media_api.h"
#include "app/backup/catalog/catalog_head.h"
#include "app/backup/catalog/catalog_snapshot.h"
#include "app/backup/catalog/catalog_state.h"
#include "app/backup/transfer/media_read_credential.h"
#include "app/backup/transfer/object_transfer_client.h"
#include "app/backup/transfer/storage_object_reader.h"
#include "app/core/async_gate.h"
#include "app/core/stream.h"
#include "app/database/catalog_database.h"
#include "app/kit/base/timer_scheduler.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vellora::backup {

// The uploader is not bound to an account, or its bind has not finished.
class CatalogNotBoundError : public std::logic_error {
 public:
  CatalogNotBoundError() : std::logic_error("o catálogo não está ligado a uma conta (bind)") {}
};

struct CatalogRefreshResult {
  // The account's catalog was started anew since the last refresh; the local one was dropped.
  bool generationChanged = false;
  friend bool operator==(const CatalogRefreshResult&, const CatalogRefreshResult&) = default;
};

struct DecodedCatalogSlice;

class CatalogChangeUploader {
 public:
  static constexpr int kFlushAtEntries = 200;
  static constexpr qint64 kFlushDelayMs = 2000;
  static constexpr int kMinDeltasToCompact = 64;

  CatalogChangeUploader(MediaApi& api, database::CatalogDatabase& db,
                        ObjectTransferClient& transfers, kit::TimerScheduler& timers,
                        QRandomGenerator& random = *QRandomGenerator::global());
  ~CatalogChangeUploader();
  CatalogChangeUploader(const CatalogChangeUploader&) = delete;
  CatalogChangeUploader& operator=(const CatalogChangeUploader&) = delete;

  // Queues `action` behind the running one and answers its own result or error.
  template <typename T>
  QCoro::Task<T> serialized(std::function<QCoro::Task<T>()> action) {
    return chain_.serialized<T>(std::move(action));
  }

  // Throws CatalogNotBoundError unless bound and loaded.
  void ensureBound() const;

  QCoro::Task<> bind(QString accountId);
  QCoro::Task<> unbind();
  QCoro::Task<> addEntries(std::vector<CatalogEntry> entries);
  QCoro::Task<> flush();
  // True when no trash request is left pending afterwards.
  QCoro::Task<bool> moveToCloudTrash(QStringList contentIds, std::vector<CatalogEntry> entries,
                                     qint64 bytes = 0);
  // The batch run committed a delta carrying these entries.
  QCoro::Task<> applyOwnBatch(QString batchId, std::vector<CatalogEntry> entries);
  QCoro::Task<CatalogRefreshResult> refresh();
  // True when a new base was committed.
  QCoro::Task<bool> compactIfDue();

  // For an action already on the chain (serialized): the entries that record a change the
  // server made on its own route (purge, restore) go up as the slice of the change batch it
  // opened, then apply here. Failures pass up; nothing is kept to retry.
  QCoro::Task<> commitServerChanges(QString batchId, MediaPut delta,
                                    std::vector<CatalogEntry> entries);
  // A budget or rate-limit failure of such a route pauses the uploader as its own requests
  // do; any other failure changes nothing.
  void pauseAfter(const std::exception_ptr& failure);
  // The kept read credential that every storage read of the account shares.
  ReadCredentialProvider& readCredentials() { return readCredentials_; }

  const CatalogSnapshot& snapshot() const { return snapshot_; }
  const CatalogState& state() const { return state_; }
  const std::optional<CatalogHead>& lastHead() const { return lastHead_; }
  const std::optional<QString>& boundAccount() const { return boundAccount_; }
  bool loaded() const { return loaded_; }
  bool versionUnsupported() const { return versionUnsupported_; }
  bool firstLoadSignalled() const { return firstLoadSignalled_; }
  const std::optional<QDateTime>& pausedUntil() const { return pausedUntil_; }
  bool flushTimerPending() const { return flushTimer_.isActive(); }
  core::Stream<CatalogSnapshot> snapshotStream() const { return snapshots_.stream(); }

 private:
  enum class SliceResult { applied, versionUnsupported };

  QCoro::Task<> bindInChain(QString accountId);
  QCoro::Task<> unbindInChain();
  QCoro::Task<> addEntriesInChain(std::vector<CatalogEntry> entries);
  QCoro::Task<bool> moveToCloudTrashInChain(QStringList contentIds,
                                            std::vector<CatalogEntry> entries, qint64 bytes);
  QCoro::Task<CatalogRefreshResult> refreshInChain();
  QCoro::Task<bool> compactInChain();

  // Replays the entries off the UI thread, writes the changed rows (and `withState`, in the
  // same transaction), then publishes. A failed write leaves snapshot and state as they were.
  QCoro::Task<> applyCatalogChanges(std::vector<CatalogEntry> entries,
                                    std::optional<CatalogState> withState = std::nullopt);
  QCoro::Task<> saveState(CatalogState next);
  void publish();
  // Takes `next` as the snapshot and publishes it; the previous one is let go on a worker.
  void replaceSnapshot(CatalogSnapshot next);

  QCoro::Task<> flushChangeSlices();
  QCoro::Task<> sendPendingTrash();
  QCoro::Task<> sendChangeSlice();
  QCoro::Task<> putChangeSlice(QString batchId, MediaPut delta, std::vector<CatalogEntry> entries);
  QCoro::Task<MediaPut> freshDeltaUrl(QString batchId);
  void handleFlushFailure(const std::exception_ptr& failure);
  void scheduleFlush();
  QCoro::Task<> flushFromTimer();

  QCoro::Task<SliceResult> applySlice(DecodedCatalogSlice slice);
  QCoro::Task<QString> storagePrefix();

  MediaApi& api_;
  database::CatalogDatabase& db_;
  ObjectTransferClient& transfers_;
  kit::TimerScheduler& timers_;
  const core::Clock& clock_;
  QRandomGenerator& random_;
  // The read credential for catalog reads is kept here; a 403 drops it.
  ReadCredentialProvider readCredentials_;
  StorageObjectReader reader_;

  std::optional<QString> boundAccount_;
  bool loaded_ = false;
  CatalogSnapshot snapshot_;
  CatalogState state_;
  std::optional<CatalogHead> lastHead_;
  std::optional<QDateTime> pausedUntil_;
  bool versionUnsupported_ = false;
  QSet<QString> committedBatchIds_;
  kit::Timer flushTimer_;
  bool firstLoadSignalled_ = false;
  core::Publisher<CatalogSnapshot> snapshots_;
  core::AsyncMutex chain_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::backup
