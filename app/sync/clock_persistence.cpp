/*
 * Saves the clock's state to the meta table after it changes and rebuilds it from the stored text.
 * The clock's callback sets dirty_; then either a queued call or the end of the outermost
 * applyBlock() runs persistClock(), which clears it. depth_ counts the open blocks, and queued_
 * keeps more than one call from being posted at a time.
 */
#include "app/sync/clock_persistence.h"

#include <QMetaObject>
#include <QPointer>

#include <exception>

namespace vellora::sync {

ClockPersistence::ClockPersistence(HybridLogicalClock& clock, SyncMetaWriter& meta)
    : clock_(clock), meta_(meta) {
  clock_.setOnAdvance([this] { scheduleClockPersist(); });
}

ClockPersistence::~ClockPersistence() {
  clock_.setOnAdvance({});
}

void ClockPersistence::scheduleClockPersist() {
  dirty_ = true;
  if (depth_ > 0 || queued_) return;
  queued_ = true;
  QMetaObject::invokeMethod(
      &life_, [this] { runQueuedWrite(); }, Qt::QueuedConnection);
}

void ClockPersistence::runQueuedWrite() {
  queued_ = false;
  // A block may have begun since the call was posted; dirty_ then stays set and the block's end
  // writes.
  if (depth_ == 0 && dirty_) persistClock();
}

QCoro::Task<> ClockPersistence::persistClock() {
  // Cleared before the awaits, so a change during the writes marks the clock dirty again and is
  // not lost. Both texts are taken before the first await and so belong to one moment.
  dirty_ = false;
  const QString last = hlcLastText(clock_.lastMs(), clock_.counter());
  const QString offset = QString::number(clock_.offsetMs());
  QPointer<QObject> alive(&life_);
  try {
    auto writingLast = meta_.setMeta(kHlcLastKey.toString(), last);
    co_await std::move(writingLast);
    if (!alive) co_return;
    auto writingOffset = meta_.setMeta(kHlcOffsetKey.toString(), offset);
    co_await std::move(writingOffset);
  } catch (const std::exception&) {
    // The clock stays right in memory; its next change writes both values again.
  }
}

QCoro::Task<> ClockPersistence::applyBlock(std::function<QCoro::Task<>()> block) {
  ++depth_;
  std::exception_ptr failure;
  try {
    auto running = block();
    co_await std::move(running);
  } catch (...) {
    // C++ allows no co_await in a catch handler, so the failure is kept until the write is done.
    failure = std::current_exception();
  }
  --depth_;
  if (depth_ == 0 && dirty_) {
    auto writing = persistClock();
    co_await std::move(writing);
  }
  if (failure) std::rethrow_exception(failure);
}

ClockState ClockPersistence::parseState(const std::optional<QString>& hlcLast,
                                        const std::optional<QString>& hlcOffsetMs) {
  ClockState state;
  if (hlcLast) {
    const qsizetype dash = hlcLast->indexOf(u'-');
    if (dash >= 0) {
      bool ok = false;
      // "1700000000000-1f" gives lastMs 1700000000000 and counter 31. Either half can fail alone
      // and then keeps its default of 0.
      const qint64 ms = QStringView(*hlcLast).first(dash).toLongLong(&ok, 10);
      if (ok) state.lastMs = ms;
      // Unsigned and at most four hex digits' worth: the clock's counter range.
      const uint counter = QStringView(*hlcLast).sliced(dash + 1).toUInt(&ok, 16);
      if (ok && counter <= uint(HybridLogicalClock::kMaxCounter)) state.counter = int(counter);
    }
  }
  if (hlcOffsetMs) {
    bool ok = false;
    const qint64 offset = hlcOffsetMs->toLongLong(&ok, 10);
    if (ok) state.offsetMs = offset;
  }
  return state;
}

void ClockPersistence::restoreState(const std::optional<QString>& hlcLast,
                                    const std::optional<QString>& hlcOffsetMs) {
  const ClockState state = parseState(hlcLast, hlcOffsetMs);
  clock_.restore(state.lastMs, state.counter, state.offsetMs);
}

QString ClockPersistence::hlcLastText(qint64 lastMs, int counter) {
  return QString::number(lastMs) + u'-' + QString::number(counter, 16);
}

}  // namespace vellora::sync
