// The backup coordinator over a real engine, uploader and settings on the fake cloud, with
// manual timers: debounce, joined and chained loops, the wake-ups each wait arms, the close
// task and the account switch.

#include "app/backup/coordinator/backup_coordinator.h"
#include "app/backup/albums/album_change_tracker.h"
#include "app/backup/presence/hidden_mark_sync.h"
#include "app/shell/stop_uploads_task.h"
#include "app/views/data/cloud_catalog.h"
#include "app/views/data/mark_keys.h"
#include "app/views/data/unified_timeline.h"
#include "tests/app/backup/engine/cycle_rig.h"
#include "tests/app/library/log_capture.h"

#include <gtest/gtest.h>

namespace vellora::testing {
namespace {

using backup::BackupWait;

// Keeps the current state apart from the change stream: a publish does not update current, so a
// test that needs an authorized listing sets it before starting.
class PublishedListing final : public views::LocalListing {
 public:
  const library::LibraryIndexState& state() const override { return current; }
  core::Stream<library::LibraryIndexState> states() const override { return changes.stream(); }
  library::LibraryIndexState current;
  core::Publisher<library::LibraryIndexState> changes;
};

// Builds the coordinator and its parts on top of the cycle rig. They are optionals because the
// engine, uploader and settings they need exist only after the rig's SetUp has run.
class BackupCoordinatorTest : public CycleRigTest {
 protected:
  void SetUp() override {
    CycleRigTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // lines below would use parts that were not built.
    if (HasFatalFailure()) return;
    hidden.emplace(store, *uploader, *media, now);
    albums.emplace(*uploader, *media, store, listing, timers);
    // Runs on the same manual timers as the debounce and the retry, so advancing them can fire the
    // background wake-up as well.
    background.emplace(timers);
    backup::BackupCoordinatorSources sources;
    sources.accounts = accounts.stream();
    // Reads the member at each call, so a test can sign in after the coordinator is built.
    sources.currentAccount = [this] { return currentAccount; };
    sources.listDevices = [this]() -> QCoro::Task<QList<cloud::AccountDevice>> {
      co_return QList<cloud::AccountDevice>{};
    };
    sources.mediaChanges = mediaChanges.stream();
    sources.listing = views::Feed<library::LibraryIndexState>::fromStream(listing.changes.stream());
    sources.hiddenKeys = hiddenKeys.watchHiddenKeys();
    sources.clearCloudCache = [this]() -> QCoro::Task<> {
      ++cacheClears;
      co_return;
    };
    coordinator.emplace(backup::BackupCoordinatorParts{*engine, *uploader, *settings, *hidden,
                                                       *albums, *transfers, *background, timers},
                        std::move(sources));
    // Looks the coordinator up through the fixture when it fires, so it also reaches the one a
    // derived fixture puts in its place.
    background->setCallback([this] { auto run = coordinator->runCycles(); });
  }
  void TearDown() override {
    // Empty when SetUp returned early. Otherwise the running loop is waited out first, and the
    // coordinator goes before the albums and hidden marks it was built from.
    if (coordinator) {
      settle();
      coordinator.reset();
    }
    albums.reset();
    hidden.reset();
    CycleRigTest::TearDown();
  }

  // Starts signed in as the fixture's account and waits for the first loop.
  void startSignedIn() {
    // Must be set before the start, which learns the account through currentAccount.
    currentAccount = session.accountId;
    await(coordinator->startBackupOnce().wait());
    settle();
  }
  // Waits for the loop running now, if any.
  void settle() {
    // Spins first so that events already queued can start a loop, then waits it out. The second,
    // longer spin does the same for a loop started by the end of the first; without it a count of
    // requests could be read too early.
    spin();
    while (engine->cycleInProgress()) await(engine->runSharedCycle().wait());
    spin(50);
    while (engine->cycleInProgress()) await(engine->runSharedCycle().wait());
  }
  // The tests use the head request as the count of cycles: one for a plain start, two when a
  // second cycle follows.
  int heads() { return requestsOf(kCycleHeadRoute); }

  views::UnboundCloudCatalog noCloud;
  views::HiddenKeysSource hiddenKeys{store, noCloud};
  PublishedListing listing;
  std::optional<backup::HiddenMarkSync> hidden;
  std::optional<backup::AlbumChangeTracker> albums;
  std::optional<backup::BackgroundScheduler> background;
  core::Publisher<std::optional<QString>> accounts;
  core::Publisher<qint64> mediaChanges;
  std::optional<QString> currentAccount;
  int cacheClears = 0;
  std::optional<backup::BackupCoordinator> coordinator;
};

TEST_F(BackupCoordinatorTest, StartBindsTheSignedInAccountAndRunsACycleOnce) {
  startSignedIn();
  EXPECT_EQ(coordinator->boundAccount(), session.accountId);
  EXPECT_EQ(uploader->boundAccount(), session.accountId);
  EXPECT_EQ(engine->account(), session.accountId);
  EXPECT_EQ(heads(), 1);
  // Later calls hand back the run of the first start, so the number of head requests stays at one.
  EXPECT_TRUE(coordinator->startBackupOnce() == coordinator->startBackupOnce());
  EXPECT_EQ(heads(), 1);
}

TEST_F(BackupCoordinatorTest, ABurstOfLibraryEventsAsksForOneLoopTwoSecondsAfterTheLast) {
  startSignedIn();
  clearLog();
  for (int i = 0; i < 10; ++i) {
    listing.changes.publish(library::LibraryIndexState());
    timers.advanceMs(200);
  }
  // The events came at 0, 200 and so on up to 1800 ms, and the clock now stands at 2000. Two
  // seconds after the last is 3800, so this stops 1 ms short of it.
  timers.advanceMs(1799);
  settle();
  EXPECT_EQ(heads(), 0);
  EXPECT_TRUE(coordinator->debouncePending());
  timers.advanceMs(1);
  settle();
  EXPECT_EQ(heads(), 1);
  EXPECT_FALSE(coordinator->debouncePending());
}

TEST_F(BackupCoordinatorTest, PlainRequestsJoinTheLoopAndForcedOnesChainASecond) {
  startSignedIn();
  clearLog();
  const core::SharedRun<> first = coordinator->runCycles();
  EXPECT_TRUE(first == coordinator->runCycles());
  // A forced request cannot join a loop that is already running, so it gets a run of its own that
  // starts once the first is over.
  const core::SharedRun<> forced = coordinator->runCycles(true);
  EXPECT_FALSE(forced == first);
  // Waiting for the chained run covers the first as well, which is why first is done below without
  // being awaited.
  await(forced.wait());
  EXPECT_TRUE(first.done());
  EXPECT_EQ(heads(), 2);
  EXPECT_TRUE(engine->state().force);
}

TEST_F(BackupCoordinatorTest, ALoopRunsCyclesWhileTheyCompleteBatches) {
  addFiles(3);
  setBackup(true);
  // Set before the start so that the first cycle already sees an authorized listing.
  listing.current = library::LibraryIndexState({}, library::MediaAccess::authorized, true);
  startSignedIn();
  // One cycle sends the batch, the next one finds nothing to send and ends the loop.
  EXPECT_EQ(heads(), 2);
  EXPECT_EQ(engine->state().counts.value(backup::BackupItemState::done), 3);
  EXPECT_FALSE(coordinator->retryArmed());
}

TEST_F(BackupCoordinatorTest, OfflineArmsARetryInAMinute) {
  addFiles(1);
  setBackup(true);
  network = backup::BackupNetwork::none;
  startSignedIn();
  EXPECT_EQ(engine->state().wait, BackupWait::offline);
  EXPECT_TRUE(coordinator->retryArmed());
  EXPECT_FALSE(background->armed());
  // The network coming back sends no event here, so nothing happens until the armed retry fires at
  // 60'000 ms.
  network = backup::BackupNetwork::unmetered;
  clearLog();
  timers.advanceMs(59'999);
  settle();
  EXPECT_EQ(heads(), 0);
  timers.advanceMs(1);
  settle();
  // At least one, because a cycle that completes a batch is followed by another that looks for
  // more.
  EXPECT_GE(heads(), 1);
  EXPECT_EQ(engine->state().wait, std::nullopt);
  EXPECT_EQ(engine->state().counts.value(backup::BackupItemState::done), 1);
}

TEST_F(BackupCoordinatorTest, RateLimitArmsTheRetryAtItsEndAndTheBackgroundWakeUp) {
  addFiles(1);
  setBackup(true);
  // The retry is armed for the 90 seconds the server names, not for the minute used when offline:
  // nothing at 89'999 ms, a cycle at 90'000.
  fault(kCycleOpenRoute, {{"status", 429}, {"message", "too_many_requests"}, {"retry_after", 90}});
  startSignedIn();
  EXPECT_EQ(engine->state().wait, BackupWait::rateLimited);
  EXPECT_TRUE(coordinator->retryArmed());
  EXPECT_TRUE(background->armed());
  // Lifted before the timer fires, or the retry would meet the same limit and the file would not
  // reach done.
  control->clearFaults(session.accountId);
  clearLog();
  timers.advanceMs(89'999);
  settle();
  EXPECT_EQ(heads(), 0);
  timers.advanceMs(1);
  settle();
  EXPECT_GE(heads(), 1);
  EXPECT_EQ(engine->state().counts.value(backup::BackupItemState::done), 1);
}

TEST_F(BackupCoordinatorTest, BudgetArmsOnlyTheBackgroundWakeUp) {
  addFiles(1);
  setBackup(true);
  // Carries the same status 429 as the rate limit; the message tells the two apart. The end of the
  // wait comes as an absolute time, one hour ahead on the rig's clock, and no short retry is armed
  // for it.
  fault(kCycleOpenRoute,
        {{"status", 429},
         {"message", "media_budget_exhausted"},
         {"details", QJsonObject{{"resume_at", now.now().addSecs(3600).toMSecsSinceEpoch()}}}});
  startSignedIn();
  EXPECT_EQ(engine->state().wait, BackupWait::budget);
  EXPECT_FALSE(coordinator->retryArmed());
  EXPECT_TRUE(background->armed());
}

TEST_F(BackupCoordinatorTest, TheCloseTaskAnswersTrueIdleAndOverAPutTheServerHoldsOpen) {
  const auto closeTask = [this] {
    return shell::stopUploadsBeforeClose([this] { return engine->state().running; },
                                         [this]() -> QCoro::Task<> {
                                           // The transfers are reset first, so a PUT the server
                                           // holds open ends and the engine has nothing left to
                                           // wait for. With the order reversed, the stop could
                                           // wait on that PUT.
                                           transfers->reset();
                                           auto stopping = engine->stopAndWait();
                                           co_await stopping;
                                         });
  };
  startSignedIn();
  // Nothing is running at this point, so this covers the idle answer.
  EXPECT_TRUE(await(closeTask()));

  addFile(1, QByteArray(5000, 'x'));
  setBackup(true);
  fault("STORAGE PUT", {{"action", "stall"}});
  auto loop = coordinator->runCycles();
  ASSERT_TRUE(
      spinUntil([this] { return engine->state().phase == backup::BackupPhase::sending; }, 20'000));
  // The sending phase can be reported before the request is out, so this gives the PUT time to
  // reach the server and stall there.
  spin(300);
  EXPECT_TRUE(await(closeTask()));
  await(loop.wait());
  EXPECT_FALSE(engine->state().running);
}

TEST_F(BackupCoordinatorTest, SignOutDuringAnUploadClearsTheAccountAndTheNextSeesNothingOfIt) {
  addFiles(2);
  setBackup(true);
  listing.current = library::LibraryIndexState({}, library::MediaAccess::authorized, true);
  currentAccount = session.accountId;
  // Holds the upload open long enough for the sign-out below to fall in the middle of it.
  fault("STORAGE PUT", {{"delay_ms", 1500}});
  // Not awaited yet, because the account has to go while this first loop is still sending. It is
  // awaited after the switch, to show that the interrupted run also ends.
  auto starting = coordinator->startBackupOnce();
  ASSERT_TRUE(
      spinUntil([this] { return engine->state().phase == backup::BackupPhase::sending; }, 20'000));
  accounts.publish(std::nullopt);
  access.account.reset();
  await(coordinator->switchAccount(std::nullopt));
  await(starting.wait());
  EXPECT_EQ(coordinator->boundAccount(), std::nullopt);
  // The sign-out must leave nothing that the next account could pick up: no queue records, no
  // spool folders, no snapshot, and the backup setting of the first account off.
  EXPECT_TRUE(queue().empty());
  EXPECT_TRUE(QDir(engine->spoolRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_EQ(uploader->boundAccount(), std::nullopt);
  EXPECT_EQ(uploader->snapshot().media().size(), 0);
  EXPECT_EQ(cacheClears, 1);
  EXPECT_FALSE(await(settings->read(session.accountId)).enabled);
  EXPECT_EQ(engine->state(), backup::BackupEngineState::stopped());

  // Another account: nothing of the first one shows.
  const SignedIn other = signIn(control->createAccount({}));
  access.account = other.accountId;
  // The rig's access gets the new account and token before the event is published, because the
  // switch may send requests at once.
  access.token = other.accessToken;
  accounts.publish(other.accountId);
  settle();
  await(coordinator->switchAccount(other.accountId));
  settle();
  EXPECT_EQ(coordinator->boundAccount(), other.accountId);
  EXPECT_EQ(uploader->snapshot().media().size(), 0);
  // The device's files are planned afresh for the new account: nothing sent, nothing in a batch.
  for (const auto& record : queue()) {
    EXPECT_EQ(record.state, backup::BackupItemState::waiting);
    EXPECT_EQ(record.batchId, std::nullopt);
  }
}

// The user's deletion of the cloud backup and send-now, against the fake cloud and the real
// preferences file.
class BackupCoordinatorActionsTest : public BackupCoordinatorTest {
 protected:
  void SetUp() override {
    BackupCoordinatorTest::SetUp();
    if (HasFatalFailure()) return;
    // The coordinator was built without the deletion route: build it again with it.
    coordinator.reset();
    backup::BackupCoordinatorSources sources;
    sources.accounts = accounts.stream();
    sources.currentAccount = [this] { return currentAccount; };
    sources.listDevices = []() -> QCoro::Task<QList<cloud::AccountDevice>> {
      co_return QList<cloud::AccountDevice>{};
    };
    sources.mediaChanges = mediaChanges.stream();
    sources.listing = views::Feed<library::LibraryIndexState>::fromStream(listing.changes.stream());
    sources.hiddenKeys = hiddenKeys.watchHiddenKeys();
    sources.clearCloudCache = [this]() -> QCoro::Task<> {
      ++cacheClears;
      co_return;
    };
    // Passes the confirmation text on unchanged and lets an exception through, which is how the
    // coordinator learns that the deletion was refused.
    sources.deleteAllBackups = [this](QString confirm) -> QCoro::Task<> {
      auto deleting = media->deleteAllBackups(confirm);
      co_await deleting;
    };
    // Uses the same parts as the first coordinator, so that one had to be reset before this line.
    coordinator.emplace(backup::BackupCoordinatorParts{*engine, *uploader, *settings, *hidden,
                                                       *albums, *transfers, *background, timers},
                        std::move(sources));
  }
  // The confirmation the server accepts for this account. It falls back to the account id when the
  // sign-in answer carries no email.
  QString email() const {
    const QString e = session.answer.value("user").toObject().value("email").toString();
    return e.isEmpty() ? session.accountId : e;
  }
};

TEST_F(BackupCoordinatorActionsTest, ARefusedDeletionChangesNothingAndRemovesTheMark) {
  setBackup(true);
  startSignedIn();
  // Starting may clear the cache itself, so the tests compare with the count at this point and not
  // with zero.
  const int clearsBefore = cacheClears;
  // Any address other than the account's own is refused. Backup must then stay on, and the mark
  // set for the deletion must be gone, or a later cycle would take the deletion as done.
  EXPECT_THROW(await(coordinator->deleteCloudBackup("someone@else.example")), std::exception);
  EXPECT_EQ(stored("backup_enabled"), "true");
  EXPECT_NE(stored("backup_self_delete"), "true");
  EXPECT_EQ(cacheClears, clearsBefore);
}

TEST_F(BackupCoordinatorActionsTest, ADeletionTurnsBackupOffAndTheNextCycleClearsTheMark) {
  setBackup(true);
  startSignedIn();
  const int clearsBefore = cacheClears;
  clearLog();
  await(coordinator->deleteCloudBackup(email()));
  settle();
  int deletions = 0;
  for (const QJsonObject& entry : control->log(session.accountId)) {
    if (entry.value("route").toString().startsWith("DELETE /v1/media")) ++deletions;
  }
  EXPECT_EQ(deletions, 1);
  EXPECT_NE(stored("backup_enabled"), "true");
  EXPECT_EQ(cacheClears, clearsBefore + 1);
  EXPECT_FALSE(background->armed());
  // The mark only has to last until the next cycle, which settle() has waited out; after it the
  // account counts neither as deleted here nor as deleted elsewhere.
  EXPECT_FALSE(await(settings->isSelfDelete()));
  EXPECT_FALSE(await(settings->isDeletedElsewhere(session.accountId)));
  EXPECT_EQ(requestsOf(kCycleOpenRoute), 0) << "nothing is uploaded after the deletion";
}

TEST_F(BackupCoordinatorActionsTest, SendNowWithoutAnAccountDoesNothing) {
  // Returns without a request while no account is bound; the same call after signing in runs at
  // least one cycle.
  await(coordinator->runNow());
  EXPECT_EQ(heads(), 0);
  startSignedIn();
  clearLog();
  await(coordinator->runNow());
  settle();
  EXPECT_GE(heads(), 1);
}

}  // namespace
}  // namespace vellora::testing
