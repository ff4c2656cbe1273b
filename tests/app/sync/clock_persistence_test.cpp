/*
 * Checks when the hybrid clock's state is saved and how it is read back. A change of the clock
 * queues a save that runs after the current task, so many stamps share one; inside applyBlock
 * saves are held back until the block ends, even by an exception. A save consists of two entries,
 * the last stamp and the server offset. The fake writer answers after a turn of the event loop,
 * which is why the tests spin before they count.
 */
#include "app/sync/clock_persistence.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <stdexcept>

using namespace vellora;
using namespace vellora::sync;
using namespace std::chrono_literals;
using vellora::testing::await;
using vellora::testing::spin;

namespace {

constexpr qint64 kStartMs = 1'700'000'000'000;  // ManualClock's default start

// The meta table's stand-in: records every write after a turn of the event loop, as a
// database worker would answer; fails while `failing` is set.
class RecordingMetaWriter final : public SyncMetaWriter {
 public:
  QCoro::Task<> setMeta(QString key, QString value) override {
    // Suspending first lets other queued work run between the call and its effect, and it means a
    // failure arrives asynchronously too.
    co_await QCoro::sleepFor(0ms);
    if (failing) throw std::runtime_error("disk full");
    writes.emplace_back(std::move(key), std::move(value));
  }

  std::vector<std::pair<QString, QString>> writes;
  bool failing = false;
};

using Writes = std::vector<std::pair<QString, QString>>;

// The two entries of one save, in the order they must be written: time and hexadecimal counter
// joined by a dash, then the offset in decimal.
Writes clockWrites(qint64 ms, const char* counterHex, qint64 offset = 0) {
  return {{"hlc_last", QString::number(ms) + u'-' + counterHex},
          {"hlc_offset_ms", QString::number(offset)}};
}

// Members are built in this order because the clock reads the wall clock, and the persistence
// refers to both the clock and the writer.
struct Fixture {
  core::ManualClock wall;
  HybridLogicalClock clock{wall};
  RecordingMetaWriter meta;
  ClockPersistence persistence{clock, meta};
};

TEST(ClockPersistenceTest, ManyStampsInOneTaskCostOneWrite) {
  Fixture f;
  // The wall clock stands still, so each stamp raises the counter. The first has 0, so the 500th
  // has 499, which is 1f3 in hexadecimal.
  for (int i = 0; i < 500; ++i) f.clock.now();
  EXPECT_TRUE(f.meta.writes.empty());  // nothing before the current task ends
  spin(20);
  EXPECT_EQ(f.meta.writes, clockWrites(kStartMs, "1f3"));

  f.clock.adoptServerTime(kStartMs + 7);
  spin(20);
  // Two saves of two entries each; the comparison below skips the first save.
  EXPECT_EQ(f.meta.writes.size(), 4u);
  EXPECT_EQ((Writes{f.meta.writes.begin() + 2, f.meta.writes.end()}),
            clockWrites(kStartMs + 7, "0", 7));
}

TEST(ClockPersistenceTest, ApplyBlockWritesOnceAtItsEnd) {
  Fixture f;
  // Starts at a value that cannot pass, so a block that did not run to its end is noticed.
  std::size_t writesInsideBlock = 99;
  auto block = [&]() -> QCoro::Task<> {
    f.clock.now();
    co_await QCoro::sleepFor(10ms);  // queued work gets its turn while the block runs
    // The received stamp has the same time and the counter 0x20, which the clock takes over; the
    // next stamp then gets 0x21, the value saved at the end.
    f.clock.receive(QStringLiteral("%1-0020-%2").arg(kStartMs).arg(QString(32, u'b')));
    f.clock.now();
    co_await QCoro::sleepFor(10ms);
    writesInsideBlock = f.meta.writes.size();
  };
  await(f.persistence.applyBlock(block));
  EXPECT_EQ(writesInsideBlock, 0u);
  EXPECT_EQ(f.meta.writes, clockWrites(kStartMs, "21"));
  spin(20);
  EXPECT_EQ(f.meta.writes.size(), 2u);  // and no second write queued behind it
}

TEST(ClockPersistenceTest, FailingBlockStillWritesOnceAndRethrows) {
  Fixture f;
  auto block = [&]() -> QCoro::Task<> {
    f.clock.now();
    co_await QCoro::sleepFor(1ms);
    throw std::runtime_error("page rejected");
  };
  EXPECT_THROW(await(f.persistence.applyBlock(block)), std::runtime_error);
  // No spin comes before this check: the save must be complete by the time the exception reaches
  // the caller.
  EXPECT_EQ(f.meta.writes, clockWrites(kStartMs, "0"));
  spin(20);
  EXPECT_EQ(f.meta.writes.size(), 2u);

  // The depth went back to 0: a later change is queued again.
  f.clock.now();
  spin(20);
  EXPECT_EQ(f.meta.writes.size(), 4u);
}

TEST(ClockPersistenceTest, FailingWriterIsIgnoredAndTheNextChangeWritesAgain) {
  Fixture f;
  f.meta.failing = true;
  f.clock.now();
  spin(20);
  // A direct call must hide the writer's failure as well, so that a failed save does not break its
  // caller.
  EXPECT_NO_THROW(await(f.persistence.persistClock()));
  EXPECT_TRUE(f.meta.writes.empty());

  f.meta.failing = false;
  f.clock.now();
  spin(20);
  // The lost save is not repeated. The next one holds the current state, counter 1 after two
  // stamps.
  EXPECT_EQ(f.meta.writes, clockWrites(kStartMs, "1"));
}

struct RestoreCase {
  std::optional<QString> hlcLast;
  std::optional<QString> offset;
  ClockState expected;
};

TEST(ClockPersistenceTest, RestoreReadsWhatItCanAndWritesNothing) {
  // Each part falls back to 0 on its own: "x-ff" loses the time but keeps the counter 255. A text
  // without a dash gives neither. The counter must fit in four hexadecimal digits, so 10000 is
  // refused, as is the negative one in "5--3".
  const std::vector<RestoreCase> cases = {
      {"5-ff", "0", {5, 255, 0}},
      {"1700000000000-1f3", "-600000", {1'700'000'000'000, 0x1f3, -600'000}},
      {"123", "12", {0, 0, 12}},
      {"7-zz", std::nullopt, {7, 0, 0}},
      {"x-ff", "abc", {0, 255, 0}},
      {"5--3", "1.5", {5, 0, 0}},
      {"5-10000", std::nullopt, {5, 0, 0}},
      {std::nullopt, std::nullopt, {0, 0, 0}},
  };
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.hlcLast.value_or("<missing>").toStdString() + " / " +
                 c.offset.value_or("<missing>").toStdString());
    EXPECT_EQ(ClockPersistence::parseState(c.hlcLast, c.offset), c.expected);
  }

  Fixture f;
  f.persistence.restoreState(QStringLiteral("5-ff"), QStringLiteral("-3"));
  EXPECT_EQ(f.clock.lastMs(), 5);
  EXPECT_EQ(f.clock.counter(), 255);
  EXPECT_EQ(f.clock.offsetMs(), -3);
  // Restoring sets the clock but is no change to save, so nothing may be queued.
  spin(20);
  EXPECT_TRUE(f.meta.writes.empty());
}

}  // namespace
