#pragma once

// Decides for every change from the server whether it replaces the local record, loses to it
// or waits parked: last writer wins by hybrid logical timestamp, compared as text. Stamps whose
// device part is all zeros (adopted values, not written ones) tie, and the values break the
// tie: a removal ranks above a live value, live values by their canonical JSON text.
//
// Runs inside the page transaction of the one running cycle; a failing adapter or store call
// propagates so that the page rolls back. UI thread only.

#include "app/core/clock.h"
#include "app/sync/hybrid_logical_clock.h"
#include "app/sync/sync_adapter.h"
#include "app/sync/sync_outbox.h"
#include "app/sync/sync_store.h"

#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>
#include <vector>

namespace vellora::sync {

class RemoteChangeApplier {
 public:
  RemoteChangeApplier(const SyncEngineConfig& config, HybridLogicalClock& clock, SyncStore& store,
                      const core::Clock& systemClock);

  QCoro::Task<ApplyOutcome> apply(SyncChange change);
  // Parks a change with parked_at = now; no payload parks a removal.
  QCoro::Task<> park(QString entity, QString uid, QString hlc,
                     std::optional<kit::JsonObject> payload);
  // When anything may have changed since the last time: applies the parked values whose
  // prerequisites are there now, in rounds while one applied. Removals stay parked. Answers
  // how many were applied.
  QCoro::Task<int> retryParked();
  void markParkedDirty() { parkedDirty_ = true; }
  bool parkedDirty() const { return parkedDirty_; }

 private:
  const SyncEngineConfig& config_;
  HybridLogicalClock& clock_;
  SyncStore& store_;
  const core::Clock& systemClock_;
  bool parkedDirty_ = false;
};

// After a page: the local records that won a tie on values get a fresh real stamp (applied to
// themselves) and go to the outbox, so every device ends with them. Records that no adapter
// handles or that do not exist locally are skipped.
QCoro::Task<> restampTies(const SyncEngineConfig& config, HybridLogicalClock& clock,
                          SyncOutbox& outbox, std::vector<std::pair<QString, QString>> pairs);

}  // namespace vellora::sync
