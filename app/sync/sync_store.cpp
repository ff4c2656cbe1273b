/*
 * Keeps changed records, key-value metadata and parked records in SQL tables. An operation packs
 * its statements into a closure that holds copies of its arguments and gives it to run(), which
 * sees to the tables; exec() then picks the open transaction or a separate unit. Results come back
 * in a shared holder, read once the closure has finished. As run() may execute a closure twice,
 * the closures overwrite or reset what they collect. An outbox row goes from waiting (no batch_id)
 * to in flight, then is deleted or waits again.
 */
#include "app/sync/sync_store.h"

#include <string>

namespace vellora::sync {

using database::Params;
using database::Rows;
using database::Session;

namespace {

// The primary keys are the conflict targets of the upserts below, so the two must change together.
// A null payload in sync_parked marks a removal.
constexpr const char* kSyncCreateTables[] = {
    "CREATE TABLE IF NOT EXISTS sync_outbox (entity TEXT NOT NULL, uid TEXT NOT NULL, "
    "enqueued_at INTEGER NOT NULL, batch_id TEXT NULL, changed_after_send INTEGER NOT NULL "
    "DEFAULT 0 CHECK (changed_after_send IN (0, 1)), PRIMARY KEY (entity, uid))",
    "CREATE TABLE IF NOT EXISTS sync_meta (key TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY "
    "(key))",
    "CREATE TABLE IF NOT EXISTS sync_parked (entity TEXT NOT NULL, uid TEXT NOT NULL, hlc TEXT "
    "NOT NULL, payload TEXT NULL, parked_at INTEGER NOT NULL, PRIMARY KEY (entity, uid))",
};

// An existing row keeps its batch_id. Edited while in batch "b1", it stays there with
// changed_after_send = 1, so completeBatch() will not delete it; edited while waiting, it keeps 0
// and only its enqueued_at moves.
constexpr const char* kUpsertOutboxSql =
    "INSERT INTO sync_outbox (entity, uid, enqueued_at, batch_id, changed_after_send) VALUES "
    "(?, ?, ?, NULL, 0) ON CONFLICT (entity, uid) DO UPDATE SET enqueued_at = "
    "excluded.enqueued_at, changed_after_send = CASE WHEN sync_outbox.batch_id IS NULL THEN 0 "
    "ELSE 1 END";

// Resets both columns together, which keeps the rule that a waiting row has changed_after_send =
// 0.
constexpr const char* kReleaseBatchSql =
    "UPDATE sync_outbox SET batch_id = NULL, changed_after_send = 0 WHERE batch_id = ?";

constexpr const char* kParkedColumns =
    "SELECT entity, uid, hlc, payload, parked_at FROM sync_parked ";

std::vector<OutboxEntry> outboxEntriesOf(const Rows& rows) {
  std::vector<OutboxEntry> out;
  out.reserve(rows.size());
  for (const database::ResultRow row : rows) out.push_back(OutboxEntry::fromRow(row));
  return out;
}

// Expects the count under the alias n. No row counts as 0, but a value that is not an integer
// throws.
qint64 storeCountOf(const Rows& rows) {
  if (rows.empty()) return 0;
  const database::DbValue& n = rows[0].value(u"n");
  if (!n.isInteger()) throw database::DatabaseException(QStringLiteral("sync store: bad count"));
  return n.toInteger();
}

}  // namespace

SyncStore::SyncStore(database::SqlDatabase& db) : db_(db) {}

SyncStore::~SyncStore() = default;

// The choice is made anew on each call, so table creation and retries also run inside the held
// transaction while one is open.
QCoro::Task<> SyncStore::exec(Op op) {
  if (scope_) {
    auto scoped = scope_->run(std::move(op));
    co_await scoped;
    co_return;
  }
  auto unit = db_.run(std::move(op));
  co_await unit;
}

QCoro::Task<> SyncStore::run(Op op) {
  if (!tablesEnsured_) {
    auto ensuring = ensureTables();
    co_await ensuring;
  }
  try {
    // Passes a copy, because a second attempt needs the operation intact.
    auto first = exec(op);
    co_await first;
    co_return;
  } catch (const std::exception& error) {
    // Recognises the case by SQLite's message text; other failures go straight to the caller. The
    // recovery stands after the handler because co_await is not allowed inside a catch block.
    if (!QString::fromUtf8(error.what()).contains(QLatin1String("no such table"))) throw;
  }
  // Cleared first, so that if recreating the tables fails, the next operation tries again. A
  // failure of the second attempt reaches the caller, which rules out an endless loop.
  tablesEnsured_ = false;
  auto ensuring = ensureTables();
  co_await ensuring;
  auto second = exec(std::move(op));
  co_await second;
}

// Uses exec(), since run() would call back into this method. The flag is set only once the
// statements have succeeded. A rollback can still undo them while the flag stays true; the retry
// in run() covers that.
QCoro::Task<> SyncStore::ensureTables() {
  auto creating = exec([](Session& s) {
    for (const char* sql : kSyncCreateTables) s.execute(sql);
  });
  co_await creating;
  tablesEnsured_ = true;
}

QCoro::Task<> SyncStore::ensureTablesOnce() {
  if (tablesEnsured_) co_return;
  auto ensuring = ensureTables();
  co_await ensuring;
}

// Must not be called while a scope is open, as it would replace it; transaction() checks this
// first.
std::shared_ptr<database::HeldTransaction> SyncStore::openScope() {
  scope_ = std::make_shared<database::HeldTransaction>(db_);
  return scope_;
}

QCoro::Task<> SyncStore::closeScope(std::shared_ptr<database::HeldTransaction> scope,
                                    std::exception_ptr failure) {
  // Detached before finishing, so operations issued during the commit or rollback do not join a
  // transaction that is ending. The comparison leaves a different current scope alone.
  if (scope_ == scope) scope_.reset();
  if (!failure) {
    // A failed commit throws from here, so transaction() then returns no value.
    auto committing = scope->finish(true);
    co_await committing;
    co_return;
  }
  try {
    auto rollingBack = scope->finish(false);
    co_await rollingBack;
  } catch (...) {
    // The action's own failure is the one worth reporting.
  }
  std::rethrow_exception(failure);
}

// --- sync_meta

QCoro::Task<std::optional<QString>> SyncStore::getMeta(QString key) {
  // Owned jointly with the closure, so the closure never writes to a holder that is already gone.
  auto out = std::make_shared<std::optional<QString>>();
  auto task = run([key, out](Session& s) {
    const Rows rows = s.select("SELECT value FROM sync_meta WHERE key = ?", {key});
    *out = rows.empty() ? std::nullopt : std::optional<QString>(rows[0].read<QString>(u"value"));
  });
  co_await task;
  co_return *out;
}

QCoro::Task<> SyncStore::setMeta(QString key, std::optional<QString> value) {
  auto task = run([key, value](Session& s) {
    if (!value) {
      s.execute("DELETE FROM sync_meta WHERE key = ?", {key});
    } else {
      s.execute(
          "INSERT INTO sync_meta (key, value) VALUES (?, ?) ON CONFLICT (key) DO UPDATE SET "
          "value = excluded.value",
          {key, *value});
    }
  });
  co_await task;
}

QCoro::Task<> SyncStore::setMeta(QString key, QString value) {
  // The explicit optional selects the other overload; a plain QString would call this one again
  // without end.
  auto task = setMeta(std::move(key), std::optional<QString>(std::move(value)));
  co_await task;
}

QCoro::Task<> SyncStore::deleteMetaExcept(QStringList keptKeys) {
  auto task = run([keptKeys](Session& s) {
    if (keptKeys.isEmpty()) {
      s.execute("DELETE FROM sync_meta");
      return;
    }
    Params params;
    for (const QString& key : keptKeys) params.emplace_back(key);
    // The number of placeholders must equal the number of bound values: two kept keys need two of
    // each.
    s.execute("DELETE FROM sync_meta WHERE key NOT IN (" +
                  database::placeholders(std::size_t(keptKeys.size())) + ")",
              params);
  });
  co_await task;
}

// --- sync_outbox

QCoro::Task<> SyncStore::upsertOutbox(QString entity, QString uid, qint64 enqueuedAt) {
  auto task = run([entity, uid, enqueuedAt](Session& s) {
    s.execute(kUpsertOutboxSql, {entity, uid, enqueuedAt});
  });
  co_await task;
}

QCoro::Task<> SyncStore::upsertOutboxMany(QString entity, QStringList uids, qint64 enqueuedAt) {
  // Nothing to mark, so neither the tables nor the database are touched.
  if (uids.isEmpty()) co_return;
  auto task = run([entity, uids, enqueuedAt](Session& s) {
    s.transaction([&] {
      for (const QString& uid : uids) s.execute(kUpsertOutboxSql, {entity, uid, enqueuedAt});
    });
  });
  co_await task;
}

QCoro::Task<> SyncStore::assignBatch(QString batchId, std::vector<OutboxEntry> entries) {
  if (entries.empty()) co_return;
  auto task = run([batchId, entries](Session& s) {
    s.transaction([&] {
      for (const OutboxEntry& entry : entries) {
        // Resets the flag so that it records only edits made from now on. An entry whose row is
        // gone matches nothing and is not recreated.
        s.execute(
            "UPDATE sync_outbox SET batch_id = ?, changed_after_send = 0 WHERE entity = ? AND "
            "uid = ?",
            {batchId, entry.entity, entry.uid});
      }
    });
  });
  co_await task;
}

QCoro::Task<> SyncStore::completeBatch(QString batchId) {
  auto task = run([batchId](Session& s) {
    s.transaction([&] {
      // The delete must come first: releasing would clear batch_id, and the delete would find
      // nothing. With three rows in the batch and one edited since, two are deleted and the third
      // waits again.
      s.execute("DELETE FROM sync_outbox WHERE batch_id = ? AND changed_after_send = 0", {batchId});
      s.execute(kReleaseBatchSql, {batchId});
    });
  });
  co_await task;
}

// Edited or not, the rows keep their enqueued_at and so their place in the waiting order.
QCoro::Task<> SyncStore::releaseBatch(QString batchId) {
  auto task = run([batchId](Session& s) { s.execute(kReleaseBatchSql, {batchId}); });
  co_await task;
}

QCoro::Task<> SyncStore::deleteOutboxEntry(QString entity, QString uid) {
  auto task = run([entity, uid](Session& s) {
    s.execute("DELETE FROM sync_outbox WHERE entity = ? AND uid = ?", {entity, uid});
  });
  co_await task;
}

QCoro::Task<std::vector<OutboxEntry>> SyncStore::inFlightBatch() {
  auto out = std::make_shared<std::vector<OutboxEntry>>();
  auto task = run([out](Session& s) {
    // The early return below must leave an empty list, even after an earlier attempt.
    out->clear();
    const Rows first = s.select(
        "SELECT batch_id FROM sync_outbox WHERE batch_id IS NOT NULL ORDER BY enqueued_at, "
        "entity, uid LIMIT 1");
    if (first.empty()) return;
    const QString batchId = first[0].read<QString>(u"batch_id");
    *out = outboxEntriesOf(s.select(
        "SELECT entity, uid, enqueued_at, batch_id FROM sync_outbox WHERE batch_id = ? ORDER BY "
        "enqueued_at, entity, uid",
        {batchId}));
  });
  co_await task;
  co_return std::move(*out);
}

QCoro::Task<std::vector<OutboxEntry>> SyncStore::pendingEntries(int limit) {
  auto out = std::make_shared<std::vector<OutboxEntry>>();
  // Rows in flight are left out, so an entry cannot be picked for a second batch until its own is
  // released.
  auto task = run([out, limit](Session& s) {
    *out = outboxEntriesOf(s.select(
        "SELECT entity, uid, enqueued_at, batch_id FROM sync_outbox WHERE batch_id IS NULL ORDER "
        "BY enqueued_at, entity, uid LIMIT ?",
        {limit}));
  });
  co_await task;
  co_return std::move(*out);
}

QCoro::Task<QSet<QString>> SyncStore::outboxUids(QString entity) {
  auto out = std::make_shared<QSet<QString>>();
  auto task = run([entity, out](Session& s) {
    out->clear();
    for (const database::ResultRow row :
         s.select("SELECT uid FROM sync_outbox WHERE entity = ?", {entity}))
      out->insert(row.read<QString>(u"uid"));
  });
  co_await task;
  co_return std::move(*out);
}

// Counts waiting and in-flight rows alike.
QCoro::Task<qint64> SyncStore::outboxCount() {
  auto out = std::make_shared<qint64>(0);
  auto task = run([out](Session& s) {
    *out = storeCountOf(s.select("SELECT count(*) AS n FROM sync_outbox"));
  });
  co_await task;
  co_return *out;
}

QCoro::Task<> SyncStore::clearOutbox() {
  auto task = run([](Session& s) { s.execute("DELETE FROM sync_outbox"); });
  co_await task;
}

// --- sync_parked

QCoro::Task<> SyncStore::upsertParked(QString entity, QString uid, QString hlc,
                                      std::optional<kit::JsonObject> payload, qint64 parkedAt) {
  // Without a payload this stays empty and the row is stored as a removal.
  std::optional<QString> payloadText;
  if (payload) payloadText = kit::encodeJson(*payload);
  auto task = run([entity, uid, hlc, payloadText, parkedAt](Session& s) {
    // Replaces a parked row whatever its hlc; no comparison takes place here.
    s.execute(
        "INSERT INTO sync_parked (entity, uid, hlc, payload, parked_at) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT (entity, uid) DO UPDATE SET hlc = excluded.hlc, payload = "
        "excluded.payload, parked_at = excluded.parked_at",
        {entity, uid, hlc, payloadText, parkedAt});
  });
  co_await task;
}

QCoro::Task<std::optional<ParkedRecord>> SyncStore::getParked(QString entity, QString uid) {
  auto out = std::make_shared<std::optional<ParkedRecord>>();
  // Finds parked removals too; nullopt means that no row exists.
  auto task = run([entity, uid, out](Session& s) {
    const Rows rows =
        s.select(std::string(kParkedColumns) + "WHERE entity = ? AND uid = ?", {entity, uid});
    *out =
        rows.empty() ? std::nullopt : std::optional<ParkedRecord>(ParkedRecord::fromRow(rows[0]));
  });
  co_await task;
  co_return std::move(*out);
}

QCoro::Task<std::vector<ParkedRecord>> SyncStore::parkedWithPayload() {
  auto out = std::make_shared<std::vector<ParkedRecord>>();
  auto task = run([out](Session& s) {
    // Rows are appended below, so a second attempt would otherwise repeat them.
    out->clear();
    for (const database::ResultRow row :
         s.select(std::string(kParkedColumns) +
                  "WHERE payload IS NOT NULL ORDER BY parked_at, entity, uid"))
      out->push_back(ParkedRecord::fromRow(row));
  });
  co_await task;
  co_return std::move(*out);
}

QCoro::Task<> SyncStore::deleteParked(QString entity, QString uid) {
  auto task = run([entity, uid](Session& s) {
    s.execute("DELETE FROM sync_parked WHERE entity = ? AND uid = ?", {entity, uid});
  });
  co_await task;
}

QCoro::Task<qint64> SyncStore::deleteParkedExcept(std::map<QString, QSet<QString>> kept) {
  auto out = std::make_shared<qint64>(0);
  auto task = run([kept, out](Session& s) {
    *out = 0;
    std::vector<std::pair<QString, QString>> doomed;
    for (const database::ResultRow row : s.select("SELECT entity, uid FROM sync_parked")) {
      const QString entity = row.read<QString>(u"entity");
      const QString uid = row.read<QString>(u"uid");
      const auto it = kept.find(entity);
      // An entity missing from the map loses all its rows. With a:{1} kept and rows (a,1), (a,2),
      // (b,1), the last two go and the answer is 2.
      if (it == kept.end() || !it->second.contains(uid)) doomed.emplace_back(entity, uid);
    }
    for (const auto& [entity, uid] : doomed) {
      s.execute("DELETE FROM sync_parked WHERE entity = ? AND uid = ?", {entity, uid});
      ++*out;
    }
  });
  co_await task;
  co_return *out;
}

QCoro::Task<> SyncStore::clearParked() {
  auto task = run([](Session& s) { s.execute("DELETE FROM sync_parked"); });
  co_await task;
}

QCoro::Task<qint64> SyncStore::purgeParkedBefore(qint64 cutoffMs) {
  auto out = std::make_shared<qint64>(0);
  auto task = run([cutoffMs, out](Session& s) {
    *out = storeCountOf(
        s.select("SELECT count(*) AS n FROM sync_parked WHERE parked_at < ?", {cutoffMs}));
    // Needs the same condition as the count, or the answer would not match what is deleted. The
    // bound is strict: at cutoff 1000, a row parked at 999 goes and one at 1000 stays.
    if (*out > 0) s.execute("DELETE FROM sync_parked WHERE parked_at < ?", {cutoffMs});
  });
  co_await task;
  co_return *out;
}

}  // namespace vellora::sync
