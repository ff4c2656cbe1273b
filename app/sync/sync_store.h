#pragma once

// The sync engine's persistence: the tables sync_outbox, sync_meta and sync_parked inside the
// catalog database file. They are not part of the catalog's schema: the store creates them
// itself on first use and again whenever a statement finds a table missing (the file was
// replaced behind its back), then retries that operation once. Every value is bound.
//
// transaction() holds one transaction open on the catalog's worker while its asynchronous
// action runs (a pulled page interleaves store writes with adapter calls): every store
// operation issued meanwhile, by the action or by another task of the engine, joins it, and
// the catalog's other clients wait until it ends, so a page's writes and its cursor commit all
// or nothing. The action must therefore not await catalog work outside this store.
//
// The engine owns it; it must outlive the operations it runs. UI thread only.

#include "app/database/held_transaction.h"
#include "app/database/session.h"
#include "app/database/sql_database.h"
#include "app/kit/base/json_text.h"
#include "app/sync/clock_persistence.h"
#include "app/sync/sync_store_rows.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vellora::sync {

class SyncStore final : public SyncMetaWriter {
 public:
  // Usually the CatalogDatabase.
  explicit SyncStore(database::SqlDatabase& db);
  ~SyncStore() override;
  SyncStore(const SyncStore&) = delete;
  SyncStore& operator=(const SyncStore&) = delete;

  // --- sync_meta
  QCoro::Task<std::optional<QString>> getMeta(QString key);
  // A null value deletes the key.
  QCoro::Task<> setMeta(QString key, std::optional<QString> value);
  QCoro::Task<> setMeta(QString key, QString value) override;
  // Deletes every key but the kept ones (all of them when none is kept).
  QCoro::Task<> deleteMetaExcept(QStringList keptKeys);

  // --- sync_outbox
  // A change of a record: a new waiting row, or the row's enqueued_at refreshed (and marked
  // changed-after-send when its batch is in flight).
  QCoro::Task<> upsertOutbox(QString entity, QString uid, qint64 enqueuedAt);
  // The same for many uids, in one transaction.
  QCoro::Task<> upsertOutboxMany(QString entity, QStringList uids, qint64 enqueuedAt);
  // Puts the entries into batch `batchId`, in one transaction.
  QCoro::Task<> assignBatch(QString batchId, std::vector<OutboxEntry> entries);
  // The server accepted the batch: its rows go, except those changed since, which wait again.
  QCoro::Task<> completeBatch(QString batchId);
  // Frees the batch's rows.
  QCoro::Task<> releaseBatch(QString batchId);
  QCoro::Task<> deleteOutboxEntry(QString entity, QString uid);
  // The rows of the batch in flight (the batch of the oldest row that has one), oldest first;
  // empty when none is.
  QCoro::Task<std::vector<OutboxEntry>> inFlightBatch();
  // At most `limit` waiting rows, by enqueued_at, entity, uid.
  QCoro::Task<std::vector<OutboxEntry>> pendingEntries(int limit);
  QCoro::Task<QSet<QString>> outboxUids(QString entity);
  QCoro::Task<qint64> outboxCount();
  QCoro::Task<> clearOutbox();

  // --- sync_parked
  // No payload parks a removal.
  QCoro::Task<> upsertParked(QString entity, QString uid, QString hlc,
                             std::optional<kit::JsonObject> payload, qint64 parkedAt);
  QCoro::Task<std::optional<ParkedRecord>> getParked(QString entity, QString uid);
  // Parked values (no removals), by parked_at, entity, uid.
  QCoro::Task<std::vector<ParkedRecord>> parkedWithPayload();
  QCoro::Task<> deleteParked(QString entity, QString uid);
  // Deletes every parked row whose uid is not kept for its entity; answers how many.
  QCoro::Task<qint64> deleteParkedExcept(std::map<QString, QSet<QString>> kept);
  QCoro::Task<> clearParked();
  // Deletes the rows parked before `cutoffMs`; answers how many. Nothing older: no DELETE.
  QCoro::Task<qint64> purgeParkedBefore(qint64 cutoffMs);

  // --- tables and transactions
  // The three CREATE TABLE IF NOT EXISTS statements, one by one; then the tables count as
  // ensured.
  QCoro::Task<> ensureTables();
  QCoro::Task<> ensureTablesOnce();
  bool tablesEnsured() const { return tablesEnsured_; }

  // Runs `action` (returning a QCoro::Task) inside one transaction of the catalog database
  // and answers its result; its failure rolls everything back and reaches the caller. Inside
  // another transaction() it joins that one.
  template <typename F, typename R = typename std::invoke_result_t<F&>::value_type>
  QCoro::Task<R> transaction(F action) {
    if (scope_) {
      auto joined = action();
      co_return co_await joined;
    }
    auto scope = openScope();
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
    try {
      auto inner = action();
      if constexpr (std::is_void_v<R>) {
        co_await inner;
      } else {
        value.emplace(co_await inner);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    auto closing = closeScope(scope, failure);
    co_await closing;
    if constexpr (!std::is_void_v<R>) co_return std::move(*value);
  }

 private:
  using Op = std::function<void(database::Session&)>;

  // Every operation: ensures the tables first when needed; a "no such table" failure clears
  // the flag, recreates them and runs the operation once more.
  QCoro::Task<> run(Op op);
  // One unit on the worker, or inside the open transaction.
  QCoro::Task<> exec(Op op);

  std::shared_ptr<database::HeldTransaction> openScope();
  // Commits when `failure` is null, else rolls back and rethrows it.
  QCoro::Task<> closeScope(std::shared_ptr<database::HeldTransaction> scope,
                           std::exception_ptr failure);

  database::SqlDatabase& db_;
  bool tablesEnsured_ = false;
  std::shared_ptr<database::HeldTransaction> scope_;
};

}  // namespace vellora::sync
