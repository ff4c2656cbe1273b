/*
 * Issues and merges stamps from a last millisecond and a counter, with the system time plus a
 * server offset as the wall time. A persisted state goes in through restore(), which leaves the
 * callback alone.
 */
#include "app/sync/hybrid_logical_clock.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <array>

namespace vellora::sync {
namespace {

QString hlcRandomNodeId() {
  std::array<quint32, 4> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex());
}

qint64 hlcSystemMillis(const core::Clock& clock) {
  return clock.now().toMSecsSinceEpoch();
}

}  // namespace

HybridLogicalClock::HybridLogicalClock(const core::Clock& clock)
    : clock_(clock), nodeId_(hlcRandomNodeId()) {}

qint64 HybridLogicalClock::wallMillis() const {
  return hlcSystemMillis(clock_) + offsetMs_;
}

// The new stamp is above the state before it, whatever the wall says. With last 1000, counter
// 65,535 and wall 1000 the result is 1001 with counter 0, and the counter goes on from there until
// the wall passes 1001.
HlcTimestamp HybridLogicalClock::now() {
  const qint64 wall = wallMillis();
  if (wall > lastMs_) {
    lastMs_ = wall;
    counter_ = 0;
  } else if (counter_ >= kMaxCounter) {
    // The millisecond is used up: run one ahead of the wall rather than repeat a stamp.
    ++lastMs_;
    counter_ = 0;
  } else {
    ++counter_;
  }
  advanced();
  return {lastMs_, counter_, nodeId_};
}

void HybridLogicalClock::receive(QStringView text) {
  if (!isHlcText(text)) return;
  const qint64 remoteMs = text.first(13).toLongLong();
  const int remoteCounter = text.sliced(14, 4).toInt(nullptr, 16);
  if (remoteMs > lastMs_) {
    // The remote pair is taken as it is; the next now() goes past it, so 2000 with counter 7 is
    // followed by 2000 with counter 8 while the wall is behind.
    lastMs_ = remoteMs;
    counter_ = remoteCounter;
  } else if (remoteMs == lastMs_ && remoteCounter > counter_) {
    counter_ = remoteCounter;
  } else {
    return;
  }
  advanced();
}

void HybridLogicalClock::adoptServerTime(qint64 serverMs) {
  // With a system time of 1000 and a server time of 1300 the offset is 300, so at system time 1050
  // the wall reads 1350.
  offsetMs_ = serverMs - hlcSystemMillis(clock_);
  lastMs_ = serverMs;
  counter_ = 0;
  advanced();
}

void HybridLogicalClock::restore(qint64 lastMs, int counter, qint64 offsetMs) {
  lastMs_ = lastMs;
  counter_ = counter;
  offsetMs_ = offsetMs;
}

}  // namespace vellora::sync
