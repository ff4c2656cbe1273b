/*
 * Keeps the catalog snapshot, its database rows and the stored upload state in step while entries
 * arrive, and decides when pending entries go up. Public operations queue an InChain function or a
 * lambda on the serial chain; code already there calls the inner functions directly, because
 * awaiting a newly queued action would wait for itself. New entries are replayed on a worker,
 * written with the new state in one transaction, and only then taken into memory and published.
 * Uploading comes afterwards, from a timer, a full queue or a trash request, so the local catalog
 * does not wait for the network.
 */
#include "app/backup/catalog/catalog_change_uploader.h"

#include "app/backup/catalog/catalog_keys.h"
#include "app/backup/catalog/catalog_mirror.h"
#include "app/backup/catalog/delta_file.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/core/worker.h"
#include "app/database/cloud_catalog_repository.h"
#include "app/sync/hlc_timestamp.h"

#include <QThreadPool>

#include <utility>

namespace vellora::backup {
namespace {

// The greatest clock stamp among the entries (empty when none is one). The clock keeps the
// greatest stamp it receives, so receiving this one leaves it where receiving each would.
QString uploaderLatestStampOf(const std::vector<CatalogEntry>& entries) {
  QString latest;
  for (const CatalogEntry& entry : entries) {
    // The validity check keeps a text that sorts high but is no clock stamp from becoming the
    // latest.
    if (entry.hlc > latest && sync::isHlcText(entry.hlc)) latest = entry.hlc;
  }
  return latest;
}

template <typename T>
std::vector<T> uploaderJoined(std::vector<T> front, const std::vector<T>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// What the replay worker hands back to the UI thread: the new snapshot, the rows that differ from
// the old one, and the stamp the clock has to receive.
struct ReplayOutcome {
  CatalogSnapshot next;
  CatalogSnapshotChanges changes;
  QString latestStamp;
};

}  // namespace

// The initialisers rely on the member order in the class: readCredentials_ is declared before
// reader_, which is constructed from it.
CatalogChangeUploader::CatalogChangeUploader(MediaApi& api, database::CatalogDatabase& db,
                                             ObjectTransferClient& transfers,
                                             kit::TimerScheduler& timers, QRandomGenerator& random)
    : api_(api),
      db_(db),
      transfers_(transfers),
      timers_(timers),
      clock_(timers.clock()),
      random_(random),
      readCredentials_(api, timers.clock()),
      reader_(readCredentials_, transfers, timers.clock()),
      snapshots_(false) {}

// alive_ is shared with timer callbacks and running flushes, whose copies outlive this object and
// tell them not to go on.
CatalogChangeUploader::~CatalogChangeUploader() {
  *alive_ = false;
}

void CatalogChangeUploader::ensureBound() const {
  if (!boundAccount_ || !loaded_) throw CatalogNotBoundError();
}

void CatalogChangeUploader::publish() {
  snapshots_.publish(snapshot_);
}

QCoro::Task<> CatalogChangeUploader::bind(QString accountId) {
  return serialized<void>([this, accountId] { return bindInChain(accountId); });
}

QCoro::Task<> CatalogChangeUploader::bindInChain(QString accountId) {
  core::assertUiThread("CatalogChangeUploader::bind");
  boundAccount_ = accountId;
  auto loading = db_.run([](database::Session& s) { return loadCatalogState(s); });
  CatalogState stored = co_await loading;
  // Rows and pending work stored for another owner are not reused: the account then starts from an
  // empty state and snapshot.
  if (stored.owner == accountId) {
    auto reading = loadCatalogSnapshot(db_);
    snapshot_ = co_await reading;
    state_ = std::move(stored);
  } else {
    const CatalogState fresh = CatalogState::emptyFor(accountId);
    const qint64 now = clock_.now().toMSecsSinceEpoch();
    // Clearing and the new owner go in one transaction, so a kill cannot leave the former
    // account's rows stored under the new one.
    auto clearing = db_.transaction([fresh, now](database::Session& s) {
      clearCloudCatalog(s);
      saveCatalogState(s, fresh, now);
    });
    co_await clearing;
    state_ = fresh;
    snapshot_ = CatalogSnapshot();
  }
  // Set only after state and snapshot are in place, because ensureBound takes it as proof of both.
  loaded_ = true;
  publish();
}

QCoro::Task<> CatalogChangeUploader::unbind() {
  return serialized<void>([this] { return unbindInChain(); });
}

QCoro::Task<> CatalogChangeUploader::unbindInChain() {
  // The timer and the account go before the first await. Should clearing the database fail,
  // ensureBound already throws, although state_ and loaded_ still hold their old values.
  flushTimer_.cancel();
  boundAccount_.reset();
  readCredentials_.forget();
  lastHead_.reset();
  pausedUntil_.reset();
  committedBatchIds_.clear();
  firstLoadSignalled_ = false;
  auto clearing = clearCloudCatalog(db_);
  co_await clearing;
  state_ = CatalogState();
  loaded_ = false;
  replaceSnapshot(CatalogSnapshot());
}

QCoro::Task<> CatalogChangeUploader::applyCatalogChanges(std::vector<CatalogEntry> entries,
                                                         std::optional<CatalogState> withState) {
  // Large slices replay in a worker, which also keeps and frees the entries; the UI thread
  // only swaps the result in.
  auto replaying =
      core::runIn(QThreadPool::globalInstance(),
                  [previous = snapshot_, entries = std::move(entries)]() -> ReplayOutcome {
                    CatalogSnapshot next = previous.apply(entries);
                    // The difference is computed here too, so the transaction writes changed rows
                    // rather than the whole catalog.
                    CatalogSnapshotChanges changes = previous.changesTo(next, entries);
                    return {std::move(next), std::move(changes), uploaderLatestStampOf(entries)};
                  });
  ReplayOutcome outcome = co_await replaying;
  if (!outcome.latestStamp.isEmpty()) api_.observeHlcs({outcome.latestStamp});
  // A given state is written even when the replay changes no row, since it may carry entries that
  // still have to be uploaded.
  if (!outcome.changes.isEmpty() || withState) {
    const qint64 now = clock_.now().toMSecsSinceEpoch();
    // Rows and state in one transaction: a kill between them must not leave entries applied
    // here that never reach the cloud.
    auto writing =
        db_.run([changes = std::move(outcome.changes), withState, now](database::Session& s) {
          s.transaction([&] {
            database::CloudCatalogRepository::applyCloudRecords(s, changes.albums, changes.marks,
                                                                changes.media);
            if (withState) saveCatalogState(s, *withState, now);
          });
        });
    co_await writing;
  }
  // Memory follows the database: a failed write throws above this line, leaving state_ and
  // snapshot_ as they were.
  if (withState) state_ = std::move(*withState);
  replaceSnapshot(std::move(outcome.next));
}

void CatalogChangeUploader::replaceSnapshot(CatalogSnapshot next) {
  CatalogSnapshot previous = std::exchange(snapshot_, std::move(next));
  publish();
  // The previous maps may hold a million entries: they are freed off the UI thread.
  core::releaseIn(QThreadPool::globalInstance(), std::move(previous));
}

// state_ changes only after the write succeeds, so callers build a modified copy and pass it in
// instead of editing state_.
QCoro::Task<> CatalogChangeUploader::saveState(CatalogState next) {
  const qint64 now = clock_.now().toMSecsSinceEpoch();
  auto saving = db_.run([next, now](database::Session& s) { saveCatalogState(s, next, now); });
  co_await saving;
  state_ = std::move(next);
}

QCoro::Task<> CatalogChangeUploader::addEntries(std::vector<CatalogEntry> entries) {
  return serialized<void>(
      [this, entries = std::move(entries)] { return addEntriesInChain(entries); });
}

QCoro::Task<> CatalogChangeUploader::addEntriesInChain(std::vector<CatalogEntry> entries) {
  ensureBound();
  if (entries.empty()) co_return;
  CatalogState next = state_;
  next.pendingChanges = uploaderJoined(std::move(next.pendingChanges), entries);
  auto applying = applyCatalogChanges(std::move(entries), std::move(next));
  co_await applying;
  // With 150 entries pending the timer waits; 50 more reach 200 and flush at once. A running timer
  // is not restarted, so entries added at 0 ms and 1500 ms both leave at 2000 ms, and steady
  // additions cannot postpone the upload forever.
  if (state_.pendingChanges.size() < size_t(kFlushAtEntries)) {
    if (!flushTimer_.isActive()) {
      flushTimer_ = timers_.singleShot(kFlushDelayMs, [this, alive = alive_] {
        // Checked before any member is used, since `this` may be gone when the timer fires.
        if (!*alive) return;
        auto flushing = flushFromTimer();
        (void)flushing;  // runs on the chain by itself
      });
    }
    co_return;
  }
  flushTimer_.cancel();
  scheduleFlush();
}

// Not awaited on purpose: the caller holds the chain, and the flush can start only after the
// caller ends.
void CatalogChangeUploader::scheduleFlush() {
  auto flushing = flushFromTimer();
  (void)flushing;  // queued on the chain behind the running action
}

// Nobody awaits this task, so the errors that handleFlushFailure lets through end here in the log.
// The local copy of alive_ stays readable after the uploader is destroyed.
QCoro::Task<> CatalogChangeUploader::flushFromTimer() {
  const std::shared_ptr<bool> alive = alive_;
  try {
    auto flushing = flush();
    co_await flushing;
  } catch (...) {
    if (!*alive) co_return;
    core::logLine(u"backup", QStringLiteral("o envio das mudanças do catálogo falhou: ") +
                                 core::errorTypeName(std::current_exception()));
  }
}

QCoro::Task<> CatalogChangeUploader::flush() {
  return serialized<void>([this] { return flushChangeSlices(); });
}

QCoro::Task<> CatalogChangeUploader::applyOwnBatch(QString batchId,
                                                   std::vector<CatalogEntry> entries) {
  return serialized<void>([this, batchId, entries]() -> QCoro::Task<> {
    ensureBound();
    committedBatchIds_.insert(batchId);
    // No state is passed, because these entries are already in the cloud and must not join
    // pendingChanges.
    return applyCatalogChanges(entries);
  });
}

QCoro::Task<bool> CatalogChangeUploader::moveToCloudTrash(QStringList contentIds,
                                                          std::vector<CatalogEntry> entries,
                                                          qint64 bytes) {
  return serialized<bool>([this, contentIds, entries, bytes] {
    return moveToCloudTrashInChain(contentIds, entries, bytes);
  });
}

QCoro::Task<bool> CatalogChangeUploader::moveToCloudTrashInChain(QStringList contentIds,
                                                                 std::vector<CatalogEntry> entries,
                                                                 qint64 bytes) {
  ensureBound();
  if (contentIds.isEmpty()) co_return false;
  CatalogState next = state_;
  // The request keeps its own copy of the entries and is stored in the transaction that applies
  // them, so the trash shown locally always has a stored request behind it.
  next.pendingTrash.push_back({contentIds, bytes, entries});
  auto applying = applyCatalogChanges(std::move(entries), std::move(next));
  co_await applying;
  // Calls the inner function because this action already holds the chain. A pause or an expected
  // failure does not throw here; it leaves the request pending, and the answer is false.
  auto flushing = flushChangeSlices();
  co_await flushing;
  co_return state_.pendingTrash.empty();
}

}  // namespace vellora::backup
