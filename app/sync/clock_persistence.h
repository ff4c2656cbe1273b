#pragma once

// Keeps the hybrid logical clock in the sync store's meta table: every change marks it dirty
// and many changes in one task cost one write, queued right after the task; inside applyBlock
// the write waits for the block's end. The sync engine owns one next to its clock and outlives
// the blocks it runs. UI thread only.

#include "app/sync/hybrid_logical_clock.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vellora::sync {

// Where the clock is written: the sync store's meta table.
class SyncMetaWriter {
 public:
  virtual ~SyncMetaWriter() = default;
  virtual QCoro::Task<> setMeta(QString key, QString value) = 0;
};

// The clock's three persisted numbers.
struct ClockState {
  qint64 lastMs = 0;
  int counter = 0;
  qint64 offsetMs = 0;

  auto fields() const { return std::tie(lastMs, counter, offsetMs); }
  VELLORA_VALUE(ClockState)
};

inline constexpr QStringView kHlcLastKey = u"hlc_last";
inline constexpr QStringView kHlcOffsetKey = u"hlc_offset_ms";

class ClockPersistence {
 public:
  // Becomes the clock's onAdvance for as long as it lives.
  ClockPersistence(HybridLogicalClock& clock, SyncMetaWriter& meta);
  ~ClockPersistence();
  ClockPersistence(const ClockPersistence&) = delete;
  ClockPersistence& operator=(const ClockPersistence&) = delete;

  // Marks the clock dirty; outside any block, queues one write after the current task.
  void scheduleClockPersist();
  // Writes "hlc_last" (ms "-" unpadded lower-case hex counter) and "hlc_offset_ms"; a failed
  // write is ignored, the next change writes again.
  QCoro::Task<> persistClock();
  // Runs the block with writes deferred to its end; then, if the clock changed, awaits the
  // write before returning or rethrowing the block's failure.
  QCoro::Task<> applyBlock(std::function<QCoro::Task<>()> block);

  // The state of the stored values: "hlc_last" split at its first "-" into decimal
  // milliseconds and a hex counter (each 0 when unreadable, both 0 without a "-"), and a
  // decimal "hlc_offset_ms" (0 when missing or unreadable).
  static ClockState parseState(const std::optional<QString>& hlcLast,
                               const std::optional<QString>& hlcOffsetMs);
  // Sets the clock from the stored values without scheduling a write.
  void restoreState(const std::optional<QString>& hlcLast,
                    const std::optional<QString>& hlcOffsetMs);

  static QString hlcLastText(qint64 lastMs, int counter);

 private:
  void runQueuedWrite();

  HybridLogicalClock& clock_;
  SyncMetaWriter& meta_;
  QObject life_;  // queued writes and running ones stop when this goes
  int depth_ = 0;
  bool dirty_ = false;
  bool queued_ = false;
};

}  // namespace vellora::sync
