#pragma once

// The outbox of local changes still to be pushed, over the sync store: enqueue a changed
// record, take the next batch. `changes` tells the engine (no value) that the outbox changed.
// UI thread only; the store and the clock outlive it.

#include "app/core/clock.h"
#include "app/core/stream.h"
#include "app/sync/sync_store.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>
#include <vector>

namespace vellora::sync {

// What goes out next: the batch in flight, whole, with its id; or up to 500 waiting rows
// without one (possibly none).
struct OutboxBatch {
  std::optional<QString> batchId;
  std::vector<OutboxEntry> entries;

  auto fields() const { return std::tie(batchId, entries); }
  VELLORA_VALUE(OutboxBatch)
};

class SyncOutbox {
 public:
  static constexpr int kBatchLimit = 500;

  SyncOutbox(SyncStore& store, const core::Clock& clock);

  // Upserts the record's row with enqueued_at = now (epoch milliseconds), then announces it.
  QCoro::Task<> enqueue(QString entity, QString uid);
  QCoro::Task<OutboxBatch> nextBatch();

  core::Stream<std::monostate> changes() const { return changes_.stream(); }
  // No announcement is sent after this.
  void close() { closed_ = true; }

 private:
  SyncStore& store_;
  const core::Clock& clock_;
  core::Publisher<std::monostate> changes_;
  bool closed_ = false;
};

}  // namespace vellora::sync
