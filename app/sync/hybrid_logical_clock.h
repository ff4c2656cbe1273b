#pragma once

// The one hybrid logical clock of the app. The sync engine owns it; the media API borrows it to
// stamp catalog entries and folds in the stamps it reads. Stamps it issues strictly increase,
// also when the wall clock goes back; received stamps move it forward but never make it read
// the wall time. UI thread only (no lock).

#include "app/core/clock.h"
#include "app/sync/hlc_timestamp.h"

#include <QString>
#include <QStringView>

#include <functional>

namespace vellora::sync {

class HybridLogicalClock {
 public:
  static constexpr int kMaxCounter = 0xFFFF;

  // Starts at zero with a random node id (16 random bytes as 32 hex digits).
  explicit HybridLogicalClock(const core::Clock& clock);

  qint64 lastMs() const { return lastMs_; }
  int counter() const { return counter_; }
  qint64 offsetMs() const { return offsetMs_; }
  const QString& nodeId() const { return nodeId_; }
  // The engine names the clock after the device when it starts.
  void setNodeId(QString nodeId) { nodeId_ = std::move(nodeId); }
  // Called after every change that now, receive or adoptServerTime make.
  void setOnAdvance(std::function<void()> onAdvance) { onAdvance_ = std::move(onAdvance); }

  // The clock source's time in whole milliseconds since the epoch, plus the server offset.
  qint64 wallMillis() const;
  HlcTimestamp now();
  QString nowText() { return now().toText(); }
  // Folds in a remote stamp's text; a text that is no stamp is ignored.
  void receive(QStringView text);
  // Re-bases on the server's time, even when that moves the clock back.
  void adoptServerTime(qint64 serverMs);
  // Sets the persisted state without announcing a change.
  void restore(qint64 lastMs, int counter, qint64 offsetMs);

 private:
  void advanced() {
    if (onAdvance_) onAdvance_();
  }

  const core::Clock& clock_;
  qint64 lastMs_ = 0;
  int counter_ = 0;
  qint64 offsetMs_ = 0;
  QString nodeId_;
  std::function<void()> onAdvance_;
};

}  // namespace vellora::sync
