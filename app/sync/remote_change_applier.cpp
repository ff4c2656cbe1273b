/*
 * Settles each server change against the newest version known here, local or parked, and stores
 * what cannot be applied yet. apply() handles one change and raises the dirty flag once a live
 * value went in; retryParked() goes through the parked values again and does nothing while that
 * flag is down. restampTies() gives tie winners a new stamp and queues them for sending.
 */
#include "app/sync/remote_change_applier.h"

#include "app/sync/canonical_json.h"

#include <QDateTime>

namespace vellora::sync {

SyncAdapter* SyncEngineConfig::adapterFor(const QString& entity) const {
  for (const auto& adapter : adapters) {
    // Empty entries are passed over and the first match wins. The config keeps ownership of the
    // adapter.
    if (adapter && adapter->entity() == entity) return adapter.get();
  }
  return nullptr;
}

namespace {

bool hasZeroDevicePart(const QString& hlc) {
  static const QString zeros(32, u'0');
  return hlc.endsWith(zeros);
}

// Ranks two versions that tie on the stamp: a removal above a live value, two removals alike,
// live values by their canonical text. Negative: `a` ranks lower.
int compareTiedVersions(bool aDeleted, const std::optional<kit::JsonObject>& aPayload,
                        bool bDeleted, const std::optional<kit::JsonObject>& bPayload) {
  // Once a removal is involved the payloads no longer count: removal against live value gives 1,
  // the reverse -1, two removals 0.
  if (aDeleted || bDeleted) return int(aDeleted) - int(bDeleted);
  const auto text = [](const std::optional<kit::JsonObject>& payload) {
    return payload ? canonicalJsonText(*payload) : canonicalJsonText(kit::JsonValue());
  };
  return text(aPayload).compare(text(bPayload));
}

}  // namespace

RemoteChangeApplier::RemoteChangeApplier(const SyncEngineConfig& config, HybridLogicalClock& clock,
                                         SyncStore& store, const core::Clock& systemClock)
    : config_(config), clock_(clock), store_(store), systemClock_(systemClock) {}

QCoro::Task<> RemoteChangeApplier::park(QString entity, QString uid, QString hlc,
                                        std::optional<kit::JsonObject> payload) {
  // The plain system time, without the server offset that the hybrid clock adds.
  const qint64 now = systemClock_.now().toMSecsSinceEpoch();
  auto upsert = store_.upsertParked(std::move(entity), std::move(uid), std::move(hlc),
                                    std::move(payload), now);
  co_await upsert;
}

QCoro::Task<ApplyOutcome> RemoteChangeApplier::apply(SyncChange change) {
  // Comes before any skip, so that even a change that loses or has no adapter moves the clock and
  // the next local stamp orders above it.
  clock_.receive(change.hlc);
  SyncAdapter* adapter = config_.adapterFor(change.entity);
  if (!adapter) co_return ApplyOutcome::skippedUnknownEntity;

  auto reading = adapter->readRecord(change.uid);
  const std::optional<LocalSyncRecord> local = co_await reading;
  auto parkedRead = store_.getParked(change.entity, change.uid);
  const std::optional<ParkedRecord> parked = co_await parkedRead;

  std::optional<QString> known;
  if (local) known = local->hlc;
  // A parked version counts as known too. With the local record at stamp 5 and a parked removal at
  // 8, a value stamped 7 loses; measured against the local record alone it would come back to
  // life.
  if (parked && (!known || parked->hlc > *known)) known = parked->hlc;

  if (known) {
    const int order = change.hlc.compare(*known);
    if (order < 0) co_return ApplyOutcome::skippedOlder;
    if (order == 0) {
      // Equal stamps with a real device part are taken as the same version arriving again. Only
      // all-zero device parts can tie between different values.
      if (!hasZeroDevicePart(change.hlc)) co_return ApplyOutcome::skippedOlder;
      const bool otherIsLocal = local && local->hlc == *known;
      // A parked row holds no deleted flag: a missing payload is what marks it as a removal.
      const int rank =
          otherIsLocal
              ? compareTiedVersions(change.deleted, change.payload, local->deleted, local->payload)
              : compareTiedVersions(change.deleted, change.payload, !parked->payload.has_value(),
                                    parked->payload);
      if (rank == 0) co_return ApplyOutcome::skippedOlder;
      // The separate outcome for a local winner tells it apart from a plain skip, because the
      // server still holds the losing value.
      if (rank < 0)
        co_return otherIsLocal ? ApplyOutcome::tieKeptLocal : ApplyOutcome::skippedOlder;
    }
  }

  if (!change.deleted) {
    auto asking = adapter->parkingState(change);
    const ParkingState parking = co_await asking;
    if (parking.waiting) {
      // The local record keeps its old value meanwhile, but later changes are now measured against
      // the parked stamp.
      auto parkingTask = park(change.entity, change.uid, change.hlc, change.payload);
      co_await parkingTask;
      co_return ApplyOutcome::parked;
    }
    auto applying = adapter->applyRemote(change.uid, false, change.hlc, change.payload);
    co_await applying;
    // keepParked leaves a copy beside the applied record, which retryParked() asks about again.
    // Otherwise an earlier parked version is outdated now and goes.
    if (parking.keepParked) {
      auto parkingTask = park(change.entity, change.uid, change.hlc, change.payload);
      co_await parkingTask;
    } else if (parked) {
      auto deleting = store_.deleteParked(change.entity, change.uid);
      co_await deleting;
    }
    // This record may be the one that a parked value waits for.
    parkedDirty_ = true;
    co_return ApplyOutcome::applied;
  }

  if (local) {
    auto applying = adapter->applyRemote(change.uid, true, change.hlc, std::nullopt);
    co_await applying;
    if (parked) {
      auto deleting = store_.deleteParked(change.entity, change.uid);
      co_await deleting;
    }
    co_return ApplyOutcome::applied;
  }
  // A tombstone: values older than this removal that arrive later must lose.
  auto parkingTask = park(change.entity, change.uid, change.hlc, std::nullopt);
  co_await parkingTask;
  co_return ApplyOutcome::parked;
}

QCoro::Task<int> RemoteChangeApplier::retryParked() {
  if (!parkedDirty_) co_return 0;
  // Lowered before the first wait, so a mark set while this coroutine is suspended counts for the
  // next call.
  parkedDirty_ = false;
  int count = 0;
  bool appliedInRound = true;
  // One applied value can free another. If A waits for B and is read first, round one applies B,
  // round two A, and round three finds nothing and ends the loop with a count of 2.
  while (appliedInRound) {
    appliedInRound = false;
    auto reading = store_.parkedWithPayload();
    const std::vector<ParkedRecord> records = co_await reading;
    for (const ParkedRecord& record : records) {
      SyncAdapter* adapter = config_.adapterFor(record.entity);
      if (!adapter) continue;
      auto readingLocal = adapter->readRecord(record.uid);
      const std::optional<LocalSyncRecord> local = co_await readingLocal;
      if (local && local->hlc > record.hlc) {
        auto deleting = store_.deleteParked(record.entity, record.uid);
        co_await deleting;
        continue;
      }
      const SyncChange change{record.entity, record.uid,         record.hlc,
                              false,         kSyncSchemaVersion, record.payload};
      auto asking = adapter->parkingState(change);
      const ParkingState parking = co_await asking;
      if (parking.waiting) continue;
      // This copy was applied before and stays parked on purpose. Applying it again would make
      // every round count as progress, and the loop would not end.
      if (local && local->hlc == record.hlc && parking.keepParked) continue;
      auto applying = adapter->applyRemote(record.uid, false, record.hlc, record.payload);
      co_await applying;
      if (!parking.keepParked) {
        auto deleting = store_.deleteParked(record.entity, record.uid);
        co_await deleting;
      }
      ++count;
      appliedInRound = true;
    }
  }
  co_return count;
}

QCoro::Task<> restampTies(const SyncEngineConfig& config, HybridLogicalClock& clock,
                          SyncOutbox& outbox, std::vector<std::pair<QString, QString>> pairs) {
  for (const auto& [entity, uid] : pairs) {
    SyncAdapter* adapter = config.adapterFor(entity);
    if (!adapter) continue;
    auto reading = adapter->readRecord(uid);
    const std::optional<LocalSyncRecord> record = co_await reading;
    if (!record) continue;
    // The stamp is drawn after the read and written to the record before the outbox gets it, since
    // the outbox entry names just the entity and uid, not a stamp or value.
    const QString stamp = clock.nowText();
    std::optional<kit::JsonObject> payload;
    if (!record->deleted) payload = record->payload;
    auto applying = adapter->applyRemote(uid, record->deleted, stamp, std::move(payload));
    co_await applying;
    auto enqueueing = outbox.enqueue(entity, uid);
    co_await enqueueing;
  }
}

}  // namespace vellora::sync
