/*
 * Checks timers on a hand-driven clock and on the real Qt event loop. In the manual tests nothing
 * fires until advanceMs moves the clock, which stops at each due time on its way so that callbacks
 * read the moment they were due. A Timer handle owns its pending callback: cancelling, dropping or
 * replacing the handle ends it, so tests keep handles in named variables.
 */
#include "app/kit/base/timer_scheduler.h"

#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace vellora::kit {
namespace {

class ManualTimerSchedulerTest : public ::testing::Test {
 protected:
  core::ManualClock clock{QDateTime(QDate(2024, 3, 30), QTime(7, 59, 59), Qt::UTC)};
  // Uses the clock above, which must be declared first to be constructed first.
  ManualTimerScheduler scheduler{clock};
  QStringList fired;

  // Notes the name with the clock's time at the moment of firing, such as "early@100", so one list
  // proves both order and timing.
  std::function<void()> record(const QString& name) {
    return
        [this, name] { fired << name + QLatin1Char('@') + QString::number(clock.monotonicMs()); };
  }
};

TEST_F(ManualTimerSchedulerTest, FiresInDueOrderWithTheClockAtTheDueTime) {
  Timer late = scheduler.singleShot(300, record("late"));
  Timer early = scheduler.singleShot(100, record("early"));
  Timer tieFirst = scheduler.singleShot(200, record("tie1"));
  Timer tieSecond = scheduler.singleShot(200, record("tie2"));
  QDateTime seenAt;
  // Due one second after 07:59:59. The later advance runs on to 10,250 ms, yet this callback must
  // read exactly 08:00:00.
  Timer wall = scheduler.singleShot(1000, [&] { seenAt = clock.now(); });

  scheduler.advanceMs(250);
  EXPECT_EQ(fired, (QStringList{"early@100", "tie1@200", "tie2@200"}));
  EXPECT_EQ(clock.monotonicMs(), 250);
  EXPECT_TRUE(late.isActive());
  EXPECT_FALSE(early.isActive());

  scheduler.advanceMs(10'000);
  EXPECT_EQ(fired.last(), "late@300");
  EXPECT_EQ(seenAt, QDateTime(QDate(2024, 3, 30), QTime(8, 0, 0), Qt::UTC));
  EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(ManualTimerSchedulerTest, CancelledAndReplacedTimersNeverFire) {
  Timer cancelled = scheduler.singleShot(100, record("cancelled"));
  cancelled.cancel();
  { Timer dropped = scheduler.singleShot(100, record("dropped")); }
  // A debounce: every new event replaces the pending flush.
  Timer debounce;
  // Flushes are requested at 0, 400, 800, 1200 and 1600 ms, each replacing one that still had 100
  // ms to go. The last is due at 2100, and the loop ends at 2000.
  for (int i = 0; i < 5; ++i) {
    debounce = scheduler.singleShot(500, record("flush"));
    scheduler.advanceMs(400);
  }
  EXPECT_TRUE(fired.isEmpty());
  EXPECT_EQ(scheduler.msUntilNext(), 100);
  scheduler.advanceMs(100);
  EXPECT_EQ(fired, (QStringList{"flush@2100"}));
}

TEST_F(ManualTimerSchedulerTest, PeriodicRepeatsUntilCancelledFromItsOwnCallback) {
  Timer tick;
  int count = 0;
  // The handle is declared before the callback that captures it. Cancelling at the third tick, at
  // 90 ms, must stop the rest of the 1000 ms advance.
  tick = scheduler.periodic(30, [&] {
    if (++count == 3) tick.cancel();
  });
  scheduler.advanceMs(1000);
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(tick.isActive());
}

TEST_F(ManualTimerSchedulerTest, TimersScheduledByCallbacksFireWithinTheSameAdvance) {
  Timer second;
  Timer kept;
  // Fires at 100 and schedules the second timer for 150, inside the advance that ends at 200. The
  // other callback's timer is due at 600 and stays pending.
  Timer first =
      scheduler.singleShot(100, [&] { second = scheduler.singleShot(50, record("second")); });
  Timer outside = scheduler.singleShot(100, [&] {
    // Scheduled from a callback, due after the advance ends.
    kept = scheduler.singleShot(500, record("outside"));
  });
  scheduler.advanceMs(200);
  EXPECT_EQ(fired, (QStringList{"second@150"}));
  EXPECT_EQ(scheduler.pendingCount(), 1);
}

TEST(QtTimerSchedulerTest, SingleShotPeriodicAndCancelOnTheEventLoop) {
  QtTimerScheduler scheduler;
  int once = 0;
  int repeated = 0;
  int cancelledCount = 0;
  Timer single = scheduler.singleShot(5, [&] { ++once; });
  Timer cancelled = scheduler.singleShot(5, [&] { ++cancelledCount; });
  cancelled.cancel();
  Timer periodic = scheduler.periodic(5, [&] { ++repeated; });

  // Waiting for three repeats also gives the cancelled 5 ms timer time to fire if cancelling had
  // failed.
  ASSERT_TRUE(testing::spinUntil([&] { return once == 1 && repeated >= 3; }));
  periodic.cancel();
  const int afterCancel = repeated;
  testing::spin(30);
  EXPECT_EQ(once, 1);
  EXPECT_FALSE(single.isActive());
  EXPECT_EQ(repeated, afterCancel);
  EXPECT_EQ(cancelledCount, 0);
}

}  // namespace
}  // namespace vellora::kit
