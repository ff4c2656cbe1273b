/*
 * Drives the home sync status model with scripted states, a clock moved by hand and timers that
 * fire only while the scheduler is advanced, so delays are checked to the millisecond without real
 * waiting. A fixture pushes states into a fake source, the model turns them into what is shown,
 * and a listener writes each change down with the elapsed time, so a whole scenario is compared as
 * one list. The last test covers the copy, equality and text forms of the status itself, because
 * two equal statuses must not cause a second change.
 */
#include "app/sync/home_sync_status.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <vector>

using namespace vellora;
using namespace vellora::sync;

namespace {

class FakeStatusSource final : public SyncStatusSource {
 public:
  SyncStatus currentStatus() const override { return current; }
  core::Stream<SyncStatus> statusChanges() const override { return publisher.stream(); }
  void push(SyncState state) {
    // The new status is stored before it is published, so a listener that calls currentStatus()
    // from its callback reads the state it was just handed.
    current = current.copyWith({.state = state});
    publisher.publish(current);
  }

  SyncStatus current;
  core::Publisher<SyncStatus> publisher;
};

struct Step {
  qint64 atMs;
  SyncState state;
};

// Members are destroyed from the bottom up: the subscription goes before the list its callback
// writes to, and the model before the source and timers it was built on. The callback captures
// this, so a fixture must stay where it was built.
struct Fixture {
  core::ManualClock clock;
  kit::ManualTimerScheduler timers{clock};
  FakeStatusSource source;
  std::unique_ptr<HomeSyncStatus> model;
  QStringList seen;  // "<ms>:<shown state or null>" for each change of what is shown
  core::Subscription subscription;
  qint64 startMs = clock.monotonicMs();

  explicit Fixture(SyncState initial) {
    // The state is set before the model is built, so the model starts from it and the list holds
    // only later changes.
    source.current = SyncStatus{}.copyWith({.state = initial});
    model = std::make_unique<HomeSyncStatus>(source, timers);
    subscription = model->changes().listen([this](const HomeSyncStatusValue& value) {
      seen << QStringLiteral("%1:%2")
                  .arg(clock.monotonicMs() - startMs)
                  .arg(value.shown ? core::enumName(value.shown->state) : QStringLiteral("null"));
    });
  }
  void play(const std::vector<Step>& steps, qint64 untilMs) {
    std::vector<kit::Timer> scheduled;
    for (const Step& step : steps) {
      if (step.atMs == 0) {
        source.push(step.state);
      } else {
        // The state is copied into the callback, which runs during advanceMs, when the loop
        // variable is gone. The returned timers are kept in a vector until then.
        scheduled.push_back(
            timers.singleShot(step.atMs, [this, s = step.state] { source.push(s); }));
      }
    }
    timers.advanceMs(untilMs);
  }
};

TEST(HomeSyncStatusTest, ShortSyncsStayHiddenAndShownOnesAreHeldForASecond) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    QStringList expected;
  };
  // A sync is shown 500 ms after it starts and then stays for at least 1000 ms. Idle at 700
  // therefore clears at 500 + 1000 = 1500, while idle at 2000 clears at once because 1500 has
  // passed. Offline and error skip the wait. In the last case the sync resumes at 800, inside the
  // hold that lasts until 1500, so the display stays unbroken until the idle at 3000.
  const Case cases[] = {
      {"a sync of 300 ms", {{0, SyncState::syncing}, {300, SyncState::idle}}, {}},
      {"a sync of 2 s",
       {{0, SyncState::syncing}, {2000, SyncState::idle}},
       {"500:syncing", "2000:null"}},
      {"idle 0.2 s after showing",
       {{0, SyncState::syncing}, {700, SyncState::idle}},
       {"500:syncing", "1500:null"}},
      {"offline 100 ms into a sync",
       {{0, SyncState::syncing}, {100, SyncState::offline}},
       {"100:offline"}},
      {"an error at once", {{0, SyncState::error}}, {"0:error"}},
      {"a second sync while the first is held",
       {{0, SyncState::syncing},
        {600, SyncState::idle},
        {800, SyncState::syncing},
        {3000, SyncState::idle}},
       {"500:syncing", "3000:null"}},
  };
  for (const Case& c : cases) {
    Fixture f(SyncState::idle);
    // Running on to 5000 ms, well past the last step at 3000, lets a late or repeated change show
    // up in the list.
    f.play(c.steps, 5000);
    EXPECT_EQ(f.seen, c.expected) << c.name;
    EXPECT_TRUE(f.model->value().canRefresh) << c.name;
  }
}

TEST(HomeSyncStatusTest, CanRefreshOnlyWhenBoundAndSignedIn) {
  Fixture f(SyncState::signedOut);
  EXPECT_EQ(f.model->value(), HomeSyncStatusValue{});
  f.source.push(SyncState::idle);
  EXPECT_EQ(f.model->value(), (HomeSyncStatusValue{std::nullopt, true, false}));
  EXPECT_EQ(f.model->value().toString(),
            "HomeSyncStatusValue(shown: null, canRefresh: true, pulled: false)");
  f.source.push(SyncState::off);
  EXPECT_FALSE(f.model->value().canRefresh);
}

TEST(HomeSyncStatusTest, NothingHappensAfterDispose) {
  Fixture f(SyncState::idle);
  f.model->dispose();
  f.source.push(SyncState::syncing);
  // The syncing state would otherwise start the 500 ms wait, so an empty timer queue shows that
  // the push was not acted on. Advancing 2000 ms then covers that wait as well.
  EXPECT_EQ(f.timers.pendingCount(), 0);
  f.timers.advanceMs(2000);
  EXPECT_TRUE(f.seen.isEmpty());
}

TEST(SyncStatusTest, CopyEqualityAndTextForms) {
  const SyncStatus base;
  EXPECT_EQ(base.toString(),
            "SyncStatus(SyncState.off pending=0 realtime=false lastSyncAt=null error=null)");
  EXPECT_EQ(base.copyWith(), base);
  const SyncError quota{"api", QStringLiteral("quota_exceeded"), 403};
  EXPECT_EQ(quota.toString(), "SyncError(api: quota_exceeded)");
  EXPECT_EQ(SyncError{"clear_failed"}.toString(), "SyncError(clear_failed)");
  // When a new value and its clear flag are both given, the clear flag wins.
  EXPECT_EQ(base.copyWith({.error = quota, .clearError = true}).error, std::nullopt);
  EXPECT_EQ(base.copyWith({.lastSyncAt = QDateTime::currentDateTime(), .clearLastSyncAt = true})
                .lastSyncAt,
            std::nullopt);

  // An "api" error that differs only in its HTTP status is the same status: not published again.
  FakeStatusSource source;
  core::ManualClock clock;
  kit::ManualTimerScheduler timers{clock};
  source.current = base.copyWith({.state = SyncState::error, .error = quota});
  HomeSyncStatus model(source, timers);
  int changes = 0;
  auto subscription = model.changes().listen([&](const HomeSyncStatusValue&) { ++changes; });
  source.current = source.current.copyWith({.error = SyncError{"api", "quota_exceeded", 507}});
  EXPECT_EQ(source.current, base.copyWith({.state = SyncState::error, .error = quota}));
  source.publisher.publish(source.current);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(isShownSyncState(SyncState::accountSwitchPending));
  EXPECT_FALSE(isShownSyncState(SyncState::signedOut));
}

}  // namespace
