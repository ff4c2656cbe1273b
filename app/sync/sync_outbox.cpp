/*
 * Records changed rows in the sync store and hands them back as the next batch to push, with a
 * batch already under an id going before any waiting rows; no queue is kept in memory.
 */
#include "app/sync/sync_outbox.h"

#include <QDateTime>

#include <utility>

namespace vellora::sync {

SyncOutbox::SyncOutbox(SyncStore& store, const core::Clock& clock) : store_(store), clock_(clock) {}

QCoro::Task<> SyncOutbox::enqueue(QString entity, QString uid) {
  const qint64 now = clock_.now().toMSecsSinceEpoch();
  auto upsert = store_.upsertOutbox(std::move(entity), std::move(uid), now);
  co_await upsert;
  // Announced after the write has finished, so a listener that reads the outbox at once finds the
  // row.
  if (!closed_) changes_.publish(std::monostate{});
}

QCoro::Task<OutboxBatch> SyncOutbox::nextBatch() {
  auto inFlight = store_.inFlightBatch();
  std::vector<OutboxEntry> entries = co_await inFlight;
  if (!entries.empty()) {
    std::optional<QString> batchId = entries.front().batchId;
    co_return OutboxBatch{std::move(batchId), std::move(entries)};
  }
  auto pending = store_.pendingEntries(kBatchLimit);
  std::vector<OutboxEntry> waiting = co_await pending;
  co_return OutboxBatch{std::nullopt, std::move(waiting)};
}

}  // namespace vellora::sync
