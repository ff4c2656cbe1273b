// SyncEngine's push: the outbox goes out in batches under ids kept across failures, so a batch
// cut off by a crash or the network is sent again, whole, under the same id.

#include "app/library/random_hex_id.h"
#include "app/sync/cloud_exceptions.h"
#include "app/sync/settings_sync_adapter.h"
#include "app/sync/sync_engine.h"
#include "app/sync/sync_requests.h"

#include <QByteArray>

namespace vellora::sync {

namespace {

// Counts the UTF-8 bytes of the JSON text, not characters: an "é" written as such takes two. A
// change without payload, such as a deletion, counts as 0.
qint64 pushPayloadBytes(const SyncChange& change) {
  if (!change.payload) return 0;
  QByteArray text;
  kit::appendJsonUtf8(text, *change.payload);
  return text.size();
}

// The first member with this name decides: if it is not an integer, the result is empty, just as
// when the name is missing.
std::optional<qint64> pushDetailInteger(const SyncApiException& api, QStringView key) {
  for (const auto& [name, value] : api.details().members()) {
    if (name != key) continue;
    const auto* number = std::get_if<qint64>(&value.data());
    return number ? std::optional<qint64>(*number) : std::nullopt;
  }
  return std::nullopt;
}

// The "index" a 400 or 413 answer names, when it lies within the batch.
std::optional<int> pushRejectedIndex(const SyncApiException& api, std::size_t entryCount) {
  if (api.status() != 400 && api.status() != 413) return std::nullopt;
  const auto index = pushDetailInteger(api, u"index");
  // For a batch of three, 0 to 2 are accepted; an index of 3 yields nothing, and push() then
  // passes the refusal on as a failure.
  if (!index || *index < 0 || *index >= static_cast<qint64>(entryCount)) return std::nullopt;
  return static_cast<int>(*index);
}

}  // namespace

// Repeats until the outbox has nothing to send. Each `continue` returns to nextBatch(), which
// reads the store afresh, so a step need only leave the rows right for the next turn.
QCoro::Task<> SyncEngine::push() {
  // Both counters span the whole push, not one batch, so repeated refusals cannot keep it running
  // without end.
  int corrections = 0;
  int conflicts = 0;
  // True while this push may move the cursor itself. Once a gap or a 409 makes it false, it stays
  // false and the next pull fills in what lies between.
  bool contiguous = true;
  while (true) {
    auto taking = outbox_.nextBatch();
    OutboxBatch next = co_await taking;
    if (next.entries.empty()) co_return;
    const bool inFlight = next.batchId.has_value();
    // A batch in flight keeps its id, so the service can recognise one it has already taken and
    // answer it as replayed.
    const QString batchId = inFlight ? *next.batchId : library::randomHexId();

    std::vector<OutboxEntry> entries;
    std::vector<SyncChange> changes;
    qint64 bytes = 0;
    for (const OutboxEntry& entry : next.entries) {
      auto building = buildChange(entry);
      std::optional<SyncChange> change = co_await building;
      // buildChange() has already rejected this entry and deleted its row.
      if (!change) continue;
      const qint64 size = pushPayloadBytes(*change);
      // Dropped from the outbox on its own, so that one oversized record does not hold back the
      // rest.
      if (size > kRecordByteLimit) {
        auto rejecting = rejectRecord(entry, QStringLiteral("payload_too_large"));
        co_await rejecting;
        continue;
      }
      // The limits shape new batches only; one in flight must go out whole under its id. The check
      // for an empty list lets the first record in whatever the limits say, so every new batch
      // makes progress.
      if (!inFlight && !changes.empty() &&
          (changes.size() >= kBatchRecordLimit || bytes + size > kBatchByteLimit)) {
        break;
      }
      if (change->entity == kSettingsEntity) settingsDirty_ = true;
      // `changes` and `entries` grow together, so an index in the service's answer points to the
      // matching outbox entry.
      changes.push_back(std::move(*change));
      entries.push_back(entry);
      bytes += size;
    }
    // Nothing was left to send because the entries were rejected while building. An id in flight
    // is given up before the next turn.
    if (changes.empty()) {
      if (inFlight) {
        auto releasing = store_.releaseBatch(batchId);
        co_await releasing;
      }
      continue;
    }
    // The id is stored before the request leaves. After a crash between the two, or a lost answer,
    // nextBatch() finds the batch and it goes out under the same id.
    if (!inFlight) {
      auto assigning = store_.assignBatch(batchId, entries);
      co_await assigning;
    }

    // The outcome is carried out of the try block because co_await is not allowed in a handler.
    // Other exceptions, such as a network failure, leave push() directly with the batch still
    // assigned.
    std::optional<PushResult> result;
    std::exception_ptr failure;
    std::optional<SyncApiException> refusal;
    try {
      auto sending =
          pushSyncChanges(caller_, kSyncAppKey.toString(), PushRequest{batchId, cursor_, changes});
      result = co_await sending;
    } catch (const SyncApiException& api) {
      failure = std::current_exception();
      refusal = api;
    }
    if (refusal) {
      const SyncApiException& api = *refusal;
      // The clock takes the service's time and the records get new stamps from it. The batch keeps
      // its id, and the next turn reads the new stamps through buildChange().
      if (api.status() == 400 && api.message() == QStringLiteral("hlc_in_future") &&
          corrections < kClockCorrectionLimit) {
        clock_.adoptServerTime(pushDetailInteger(api, u"server_time").value_or(nowMs()));
        auto restamping = restampRecords(entries);
        co_await restamping;
        ++corrections;
        continue;
      }
      if (api.status() == 409) {
        auto releasing = store_.releaseBatch(batchId);
        co_await releasing;
        // Each 409 would otherwise resend at once under a new id, for ever.
        if (conflicts >= kConflictResendLimit) std::rethrow_exception(failure);
        ++conflicts;
        contiguous = false;
        continue;
      }
      // With five records and index 2, the third is rejected and the other four, released from the
      // old id, go out under a new one.
      if (const auto index = pushRejectedIndex(api, entries.size())) {
        auto releasing = store_.releaseBatch(batchId);
        co_await releasing;
        auto rejecting = rejectRecord(entries[*index], api.message());
        co_await rejecting;
        continue;
      }
      std::rethrow_exception(failure);
    }

    for (const qint64 index : result->rejected) {
      // An index outside the batch is ignored, as it names no entry.
      if (index < 0 || index >= static_cast<qint64>(entries.size())) continue;
      auto rejecting = rejectRecord(entries[index], QStringLiteral("rejected"));
      co_await rejecting;
    }
    auto completing = store_.completeBatch(batchId);
    co_await completing;
    // A fresh answer whose numbers start at or below our cursor, say firstSeq 40 with cursor 50,
    // contradicts what was already read. The next pull then begins with a snapshot.
    if (!result->replayed && cursor_ >= result->firstSeq) forceSnapshot_ = true;
    // With cursor 100, a batch numbered 101 to 104 moves it to 104. If the batch starts at 103,
    // then 101 and 102 are not ours and must still be pulled, so the cursor stays at 100.
    if (contiguous && result->firstSeq == cursor_ + 1) {
      auto moving = setCursor(result->acceptedUntilSeq);
      co_await moving;
    } else {
      contiguous = false;
    }
    auto counting = store_.outboxCount();
    const qint64 pending = co_await counting;
    emitStatus(status_.copyWith({.pending = pending}));
    // Raised after the batch is completed, so records the service has accepted are not sent again.
    if (result->maxSchemaVersion > kSyncSchemaVersion) {
      std::rethrow_exception(SyncSchemaException::instance());
    }
  }
}

// Reads the record at the time of sending: the outbox row names it but holds no content, so
// several edits before a push go out as one change with the latest state.
QCoro::Task<std::optional<SyncChange>> SyncEngine::buildChange(OutboxEntry entry) {
  SyncAdapter* adapter = config_.adapterFor(entry.entity);
  if (!adapter) {
    auto rejecting = rejectRecord(entry, QStringLiteral("entity_unknown"));
    co_await rejecting;
    co_return std::nullopt;
  }
  auto reading = adapter->readRecord(entry.uid);
  const std::optional<LocalSyncRecord> record = co_await reading;
  SyncChange change;
  change.entity = entry.entity;
  change.uid = entry.uid;
  // A record that no longer exists goes out as a deletion. It has no stamp of its own left, hence
  // the current one.
  if (!record) {
    change.hlc = clock_.nowText();
    change.deleted = true;
  } else {
    change.hlc = record->hlc;
    change.deleted = record->deleted;
    if (!record->deleted) change.payload = record->payload;
  }
  co_return change;
}

// Deletes the outbox row so that the record is not tried again on the next turn; the local record
// itself is untouched. The error stays in cycleError_, where a later rejection replaces it.
QCoro::Task<> SyncEngine::rejectRecord(OutboxEntry entry, QString message) {
  auto deleting = store_.deleteOutboxEntry(entry.entity, entry.uid);
  co_await deleting;
  cycleError_ = SyncError{QStringLiteral("record_rejected"), message};
  emitStatus(status_.copyWith({.error = cycleError_}));
}

// Writes each record back with its content unchanged and a new stamp. Missing records are skipped,
// because buildChange() stamps those itself when they are sent.
QCoro::Task<> SyncEngine::restampRecords(std::vector<OutboxEntry> entries) {
  for (const OutboxEntry& entry : entries) {
    SyncAdapter* adapter = config_.adapterFor(entry.entity);
    if (!adapter) continue;
    auto reading = adapter->readRecord(entry.uid);
    const std::optional<LocalSyncRecord> record = co_await reading;
    if (!record) continue;
    const QString stamp = clock_.nowText();
    auto applying = adapter->applyRemote(entry.uid, record->deleted, stamp,
                                         record->deleted ? std::nullopt : record->payload);
    co_await applying;
  }
}

// Sets the value as given, even a lower one, which snapshot() relies on. Callers that must not go
// back check first.
QCoro::Task<> SyncEngine::setCursor(qint64 cursor) {
  cursor_ = cursor;
  auto storing = store_.setMeta(QStringLiteral("cursor"), QString::number(cursor));
  co_await storing;
}

}  // namespace vellora::sync
