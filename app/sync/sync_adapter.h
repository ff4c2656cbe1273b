#pragma once

// How the sync engine reaches the records of one entity: each kind of record has an adapter
// that reads it, applies remote values to it and says whether a remote change must wait.
//
// The engine relies on one promise: after applyRemote(uid, deleted, hlc, payload), readRecord
// of that uid gives that hlc and deleted flag and, when not deleted, the applied value in the
// adapter's own stored form.

#include "app/core/enum_text.h"
#include "app/kit/base/json_text.h"
#include "app/sync/sync_wire.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace vellora::sync {

class HybridLogicalClock;
class SyncOutbox;
class SyncStore;

struct LocalSyncRecord {
  QString hlc;
  bool deleted = false;
  std::optional<kit::JsonObject> payload;
};

// waiting: the change's prerequisites are missing, park it; keepParked: keep a copy parked
// after applying it.
struct ParkingState {
  bool waiting = false;
  bool keepParked = false;
};

// What an adapter gets at engine start.
struct SyncAdapterContext {
  HybridLogicalClock* clock = nullptr;
  SyncOutbox* outbox = nullptr;
  SyncStore* store = nullptr;
};

class SyncAdapter {
 public:
  virtual ~SyncAdapter() = default;

  virtual QString entity() const = 0;
  virtual QCoro::Task<std::optional<LocalSyncRecord>> readRecord(QString uid) = 0;
  // A removal comes without payload.
  virtual QCoro::Task<> applyRemote(QString uid, bool deleted, QString hlc,
                                    std::optional<kit::JsonObject> payload) = 0;
  virtual QCoro::Task<QSet<QString>> localUids() = 0;
  virtual QCoro::Task<ParkingState> parkingState(SyncChange change) = 0;
  // Answers the keys it removed.
  virtual QCoro::Task<QStringList> clearLocal() = 0;
  // Engine start: the adapter keeps the context and records what waited for it.
  virtual QCoro::Task<> attach(SyncAdapterContext context) = 0;
};

// The engine's adapters, in order.
struct SyncEngineConfig {
  std::vector<std::shared_ptr<SyncAdapter>> adapters;

  // The first adapter of that entity, or none.
  SyncAdapter* adapterFor(const QString& entity) const;
};

VELLORA_ENUM(ApplyOutcome, applied, parked, skippedOlder, skippedUnknownEntity, tieKeptLocal)

}  // namespace vellora::sync
