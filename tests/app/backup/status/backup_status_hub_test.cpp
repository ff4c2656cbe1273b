// The hub over a real catalog file and preferences file, with manual timers.

#include "tests/app/backup/status/backup_status_rig.h"
#include "tests/app/library/log_capture.h"

#include "app/backup/status/backup_status_watcher.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vellora;
using namespace vellora::backup;
using database::BackupItemState;
using vellora::testing::await;

namespace {

class BackupStatusHubTest : public ::testing::Test {
 protected:
  // Signing in binds "acc-1", the same account id under which turnOn() saves the settings.
  void SetUp() override {
    rig.signIn();
    rig.turnOn();
  }
  // Subscribes to the stream and lets its first rebuild finish.
  void follow() {
    // Listening delivers the current status at once, so `published` starts with the signed-out
    // one. The rebuilt status follows while settle() runs the event loop.
    subscription = rig.hub->statusStream().listen(
        [this](const BackupStatus& status) { published.push_back(status); });
    rig.settle();
  }

  vellora::testing::BackupStatusRig rig;
  core::Subscription subscription;
  std::vector<BackupStatus> published;
};

// The first write finds no open throttle window and is rebuilt at once. The other 49 fall inside
// the window that this opens and share a single rebuild at its end, which makes two computations
// for 50 writes.
TEST_F(BackupStatusHubTest, ABurstOfQueueWritesGivesOneRebuildAtOnceAndOneASecondLater) {
  follow();
  rig.timers.advanceMs(5000);  // the first rebuild's window is over
  const int before = rig.hub->computations();
  for (int i = 0; i < 50; ++i) {
    rig.queue(QStringLiteral("f:%1").arg(i), BackupItemState::waiting, 10);
    // Moves the clock by 50 x 10 = 500 ms in all, which stays within one window. The window's end
    // is reached only by the timers.advanceMs() call further down.
    rig.clock.advanceMs(10);
  }
  rig.settle();
  EXPECT_EQ(rig.hub->computations(), before + 1);
  rig.timers.advanceMs(BackupStatusHub::kThrottleMs);
  rig.settle();
  EXPECT_EQ(rig.hub->computations(), before + 2);
  EXPECT_EQ(rig.hub->current().pendingCount, 50);
  EXPECT_EQ(rig.hub->current().pendingBytes, 500);
  // Five more idle windows must add nothing: the late rebuild doesn't schedule another one when no
  // write has come in.
  rig.timers.advanceMs(5 * BackupStatusHub::kThrottleMs);
  rig.settle();
  EXPECT_EQ(rig.hub->computations(), before + 2);
}

TEST_F(BackupStatusHubTest, PublishesOnlyAChangedStatus) {
  follow();
  ASSERT_FALSE(published.empty());
  EXPECT_EQ(published.front(), BackupStatus::signedOut());  // the current one at once
  // Counted after follow(), so the signed-out status and the first rebuilt one are both included.
  const std::size_t afterFirst = published.size();
  EXPECT_TRUE(rig.hub->current().enabled);
  await(rig.hub->rebuild());
  EXPECT_EQ(published.size(), afterFirst);
  // Exactly one more entry is expected however many rebuilds the change sets off, because an equal
  // status isn't published twice.
  rig.engine.set(rig.engine.value().copyWith({.running = true}));
  await(rig.hub->rebuild());
  ASSERT_EQ(published.size(), afterFirst + 1);
  EXPECT_TRUE(published.back().running);
}

// rebuild() doesn't throw when the computation fails. It logs the reason and leaves current()
// alone, so a damaged preference doesn't make the panel fall back to signed out.
TEST_F(BackupStatusHubTest, AFailedComputationKeepsThePreviousStatusAndSaysWhy) {
  follow();
  const BackupStatus before = rig.hub->current();
  ASSERT_TRUE(before.enabled);
  await(rig.preferences.setString("backup_excluded_folders", "[not json"));
  vellora::testing::LogCapture log;
  await(rig.hub->rebuild());
  EXPECT_EQ(rig.hub->current(), before);
  // The whole line has to match. It ends with the exception's type and carries nothing of the
  // preference's content.
  EXPECT_TRUE(log.lines.contains("backup: o retrato não se refez: JsonFormatException"))
      << log.lines.join("\n").toStdString();
}

// Pending bytes are what is left of each row, never below zero: 100 - 130 counts as 0 and 100 - 40
// as 60. The excluded and done rows add none of their 5 bytes. compute() is called directly, so
// this needs no subscriber or timer.
TEST_F(BackupStatusHubTest, CountsTheRealQueueTable) {
  rig.queue("f:a", BackupItemState::sending, 100, 130);
  rig.queue("f:b", BackupItemState::sending, 100, 40);
  rig.queue("f:c", BackupItemState::excluded, 5);
  rig.queue("f:d", BackupItemState::done, 5);
  const BackupStatus status = await(rig.hub->compute());
  EXPECT_EQ(status.sendingCount, 2);
  EXPECT_EQ(status.pendingBytes, 0 + 60);
  EXPECT_EQ(status.doneCount, 1);
  EXPECT_TRUE(status.exclusionCounts.isEmpty());  // an excluded row without a known reason
  EXPECT_EQ(status.accountId, "acc-1");
  EXPECT_TRUE(status.loaded);
}

// Each half removes one condition. signIn() restores the account in between, so the second half
// has a bound account and lacks only the session.
TEST_F(BackupStatusHubTest, WithoutAccountOrSessionTheStatusIsSignedOut) {
  rig.bound.reset();
  EXPECT_EQ(await(rig.hub->compute()), BackupStatus::signedOut());
  rig.signIn();
  rig.user.set(std::nullopt);
  EXPECT_EQ(await(rig.hub->compute()), BackupStatus::signedOut());
}

// The answer is stored per account: marking "acc-1" leaves "acc-2" unanswered.
TEST_F(BackupStatusHubTest, MarkingTheIntroAnsweredIsReadBack) {
  EXPECT_FALSE(await(rig.hub->isIntroAnswered("acc-1")));
  await(rig.hub->markIntroAnswered("acc-1"));
  EXPECT_TRUE(await(rig.hub->isIntroAnswered("acc-1")));
  EXPECT_FALSE(await(rig.hub->isIntroAnswered("acc-2")));
}

// ---- the speed ticker and the watchers

// A status with files being sent, as the hub would publish it.
void makeSending(vellora::testing::BackupStatusRig& rig) {
  rig.queue("f:s", BackupItemState::sending, 1000);
  rig.engine.set(rig.engine.value().copyWith({.running = true}));
  rig.settle();
  // The queue write and the engine change can land in a window that is already open. Moving past
  // its end starts the late rebuild, and the second settle() lets it finish and reach the
  // watchers.
  rig.timers.advanceMs(BackupStatusHub::kThrottleMs);
  rig.settle();
}

// The facade counts its listeners, runs one ticker for all of them and stops it when the count
// returns to zero. Both watchers therefore read the same speed.
TEST_F(BackupStatusHubTest, WatchersShareOneTickerUntilTheLastGoes) {
  // Held by pointer so that one watcher can be destroyed in the middle of the test.
  auto first = std::make_unique<BackupStatusWatcher>(*rig.facade);
  auto second = std::make_unique<BackupStatusWatcher>(*rig.facade);
  first->start();
  second->start();
  makeSending(rig);
  ASSERT_EQ(backupPanelStateOf(first->status().value()), BackupHeadline::sending);
  EXPECT_TRUE(first->ticking());
  EXPECT_EQ(rig.facade->tickerListeners(), 2);
  EXPECT_TRUE(rig.facade->tickerRunning());

  // 5000 bytes over one sample period give 2500 bytes a second, so the period is 2 s.
  rig.counter.add(5000);
  rig.timers.advanceMs(BackupFacade::kSpeedSampleMs);
  EXPECT_EQ(rig.facade->speed().value(), 2500);
  EXPECT_EQ(second->speed().value(), 2500);

  // Destroying a watcher gives back its share just as dispose() does. One listener remains, so the
  // last speed stays readable.
  first.reset();
  EXPECT_TRUE(rig.facade->tickerRunning());
  EXPECT_EQ(second->speed().value(), 2500);
  second->dispose();
  EXPECT_FALSE(rig.facade->tickerRunning());
  EXPECT_EQ(rig.facade->tickerListeners(), 0);
  // The speed is cleared with the ticker, so a later watcher doesn't start on an old figure.
  EXPECT_EQ(rig.facade->speed().value(), std::nullopt);
}

// There is no settle() or timer step after the user is cleared: the signed-out status has to reach
// the watcher within the set() call, without waiting for the throttle.
TEST_F(BackupStatusHubTest, SignOutTakesTheSignedOutStatusAndGivesBackTheTicker) {
  BackupStatusWatcher watcher(*rig.facade);
  watcher.start();
  makeSending(rig);
  ASSERT_TRUE(watcher.ticking());
  rig.user.set(std::nullopt);
  EXPECT_EQ(watcher.status().value(), BackupStatus::signedOut());
  EXPECT_FALSE(watcher.ticking());
  EXPECT_FALSE(rig.facade->tickerRunning());
}

struct SpeedCase {
  const char* name;
  qint64 bytes;
  qint64 elapsedMs;
  // Empty means there is no speed to show, which is different from a speed of 0.
  std::optional<qint64> expected;
};

// Only the counter and the timers are supplied, as sampling needs neither hub nor settings. With
// no time elapsed there is nothing to divide by, so the result is empty even though 10 bytes were
// sent.
TEST(BackupFacadeTest, SpeedIsBytesOverTimeRoundedHalfAwayFromZero) {
  const SpeedCase cases[] = {
      {"5,000 bytes in 2 s", 5000, 2000, 2500},
      {"nothing sent", 0, 2000, std::nullopt},
      {"half a byte per second up", 3, 2000, 2},  // 1.5 -> 2
      {"less than 1 ms", 10, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    core::ManualClock clock;
    kit::ManualTimerScheduler timers{clock};
    UploadByteCounter counter;
    BackupFacadeServices services;
    services.counter = &counter;
    services.timers = &timers;
    BackupFacade facade(services);
    // Has to come before the bytes are added, because the speed is measured from the count and the
    // time at this point.
    facade.acquireStatusTicker();
    counter.add(c.bytes);
    // Moves the clock and not the timers, so the one sample is the direct call below. A second
    // sample at the same instant would see no elapsed time and clear the speed.
    clock.advanceMs(c.elapsedMs);
    facade.sampleSpeed();
    EXPECT_EQ(facade.speed().value(), c.expected) << c.name;
  }
}

}  // namespace
