// The backup cycle end to end on the fake cloud and s3rver, with a manual clock: what each
// path of the cycle publishes, what it stores and which requests it makes.

#include "app/backup/api/media_api_errors.h"
#include "app/sync/cloud_exceptions.h"
#include "tests/app/backup/engine/cycle_rig.h"

#include <gtest/gtest.h>

namespace vellora::testing {
namespace {

using backup::BackupItemState;
using backup::BackupPhase;
using backup::BackupWait;

class BackupCycleTest : public CycleRigTest {};

TEST_F(BackupCycleTest, WithoutAnAccountACycleDoesNothing) {
  addFiles(2);
  setBackup(true);
  clearLog();
  // Backup is on, but bindAccount was not called, so the cycle ends before it plans: the state
  // keeps its default value, with no error.
  EXPECT_EQ(cycle(), 0);
  EXPECT_EQ(state(), backup::BackupEngineState());
  EXPECT_TRUE(control->log(session.accountId).isEmpty());
  EXPECT_TRUE(queue().empty());
}

TEST_F(BackupCycleTest, BackupOnSendsTheLibraryOneBatchPerCycle) {
  addFiles(3);
  bindAccount();
  setBackup(true);
  // The result counts completed batches, not items: three files go up in one.
  EXPECT_EQ(cycle(), 1);
  EXPECT_EQ(state().phase, BackupPhase::idle);
  EXPECT_FALSE(state().running);
  EXPECT_EQ(state().error, std::nullopt);
  EXPECT_EQ(state().counts.value(BackupItemState::done), 3);
  for (const auto& record : queue()) EXPECT_EQ(record.state, BackupItemState::done);
  // Nothing left: the next cycle completes no batch and opens none.
  const int opened = requestsOf(kCycleOpenRoute);
  EXPECT_EQ(cycle(), 0);
  EXPECT_EQ(requestsOf(kCycleOpenRoute), opened);
}

TEST_F(BackupCycleTest, NothingIsPlannedUntilTheLibraryIndexHasLoaded) {
  addFiles(3);
  bindAccount();
  setBackup(true);
  // The listing still holds the three items; the loaded flag alone keeps the cycle from planning,
  // and setting it is enough for the next cycle to send.
  listingLoaded = false;
  EXPECT_EQ(cycle(), 0);
  EXPECT_TRUE(queue().empty());
  EXPECT_EQ(requestsOf(kCycleOpenRoute), 0);
  listingLoaded = true;
  EXPECT_EQ(cycle(), 1);
}

TEST_F(BackupCycleTest, WithoutMediaAccessTheCycleReportsItAndPlansNothing) {
  addFiles(1);
  bindAccount();
  setBackup(true);
  mediaAccess = library::MediaAccess::denied;
  EXPECT_EQ(cycle(), 0);
  EXPECT_EQ(state().error, QString("no_media_access"));
  EXPECT_TRUE(queue().empty());
}

TEST_F(BackupCycleTest, UserPauseAndOfflineEndWaitingWithoutABatch) {
  addFiles(2);
  bindAccount();
  setBackup(true);
  // Both reasons hold at once: wait names the network, and the pause shows in its own flag, so
  // neither hides the other.
  await(settings->setBackupUserPaused(true, session.accountId));
  network = backup::BackupNetwork::none;
  EXPECT_EQ(cycle(), 0);
  EXPECT_EQ(state().phase, BackupPhase::waiting);
  EXPECT_EQ(state().wait, BackupWait::offline);
  EXPECT_TRUE(state().userPaused);
  EXPECT_EQ(queue().size(), 2u);  // planned all the same
  EXPECT_EQ(requestsOf(kCycleOpenRoute), 0);
}

TEST_F(BackupCycleTest, BackupOffKeepsTheWaitOfAnEarlierCycle) {
  addFiles(1);
  bindAccount();
  setBackup(true);
  network = backup::BackupNetwork::none;
  cycle();
  ASSERT_EQ(state().wait, BackupWait::offline);
  // With backup off a cycle does not work out the wait again: the network is back, yet offline
  // stays in the state.
  setBackup(false);
  network = backup::BackupNetwork::unmetered;
  EXPECT_EQ(cycle(), 0);
  EXPECT_EQ(state().wait, BackupWait::offline);
  EXPECT_EQ(state().phase, BackupPhase::waiting);
}

TEST_F(BackupCycleTest, RateLimitPausesTheEngineUntilRetryAfterAcrossCycles) {
  addFiles(2);
  bindAccount();
  setBackup(true);
  fault(kCycleOpenRoute, {{"status", 429}, {"message", "too_many_requests"}, {"retry_after", 120}});
  const QDateTime start = now.now();
  // The refusal does not throw out of the cycle. The 120 seconds count from the manual clock, so
  // the end can be compared exactly, here and in the stored milliseconds.
  EXPECT_EQ(cycle(), 0);
  EXPECT_EQ(state().pausedUntil, start.addSecs(120));
  EXPECT_EQ(state().wait, BackupWait::rateLimited);
  EXPECT_EQ(state().error, QString("rate_limited"));
  EXPECT_EQ(state().phase, BackupPhase::waiting);
  EXPECT_EQ(stored("backup_paused_until"), QString::number(start.addSecs(120).toMSecsSinceEpoch()));

  // Before the time: planning goes on, no batch opens.
  control->clearFaults(session.accountId);
  clearLog();
  addFile(3, "third");
  // Half of the 120 seconds have passed, so the pause still holds.
  now.advanceMs(60'000);
  EXPECT_EQ(cycle(), 0);
  EXPECT_EQ(queue().size(), 3u);
  EXPECT_EQ(requestsOf(kCycleOpenRoute), 0);
  EXPECT_EQ(state().phase, BackupPhase::waiting);

  // After it: the pause is lifted and the batch goes.
  now.advanceMs(61'000);
  // The clock is now 121 seconds past the refusal, one more than the pause.
  EXPECT_EQ(cycle(), 1);
  EXPECT_EQ(state().pausedUntil, std::nullopt);
  EXPECT_EQ(state().wait, std::nullopt);
}

TEST_F(BackupCycleTest, AStoredServerPauseIsRestoredAsABudgetWait) {
  addFiles(1);
  bindAccount();
  setBackup(true);
  const QDateTime until = now.now().addSecs(600);
  // setPausedUntil takes a time and no cause, so the pause read back shows as budget rather than
  // rateLimited.
  await(settings->setPausedUntil(until));
  EXPECT_EQ(cycle(), 0);
  EXPECT_EQ(state().pausedUntil, until);
  EXPECT_EQ(state().wait, BackupWait::budget);
  EXPECT_EQ(requestsOf(kCycleOpenRoute), 0);
}

TEST_F(BackupCycleTest, BudgetPausesUntilTheResumeTimeAndUpToHalfAnHourMore) {
  addFiles(1);
  bindAccount();
  setBackup(true);
  const QDateTime resume = now.now().addSecs(3600);
  fault(kCycleOpenRoute, {{"status", 429},
                          {"message", "media_budget_exhausted"},
                          {"details", QJsonObject{{"resume_at", resume.toMSecsSinceEpoch()}}}});
  EXPECT_EQ(cycle(), 0);
  ASSERT_TRUE(state().pausedUntil.has_value());
  // The engine may add up to 1,800,000 ms, half an hour, so the test checks a range: a resume time
  // of 10:00 may give anything from 10:00 to 10:30.
  EXPECT_GE(*state().pausedUntil, resume);
  EXPECT_LE(*state().pausedUntil, resume.addMSecs(1'800'000));
  EXPECT_EQ(state().wait, BackupWait::budget);
  EXPECT_EQ(state().error, QString("budget"));
}

// The failure is a function because some of these exceptions are made anew and others are shared
// instances. An empty error means that the state must show none.
struct CycleFailureCase {
  const char* name;
  std::function<std::exception_ptr()> failure;
  std::optional<QString> error;
};

TEST_F(BackupCycleTest, FailuresOfTheAccountSessionEndInTheState) {
  const std::vector<CycleFailureCase> cases = {
      {"session lost",
       [] { return std::make_exception_ptr(sync::SyncSessionLostException("revoked")); },
       "session_lost"},
      {"signed out", [] { return sync::SyncSignedOutException::instance(); }, "signed_out"},
      {"network", [] { return std::make_exception_ptr(sync::SyncNetworkException("timeout")); },
       "network_timeout"},
      // A session lost during a media request: the account switch deals with it.
      {"canceled", [] { return sync::MediaCanceledException::instance(); }, std::nullopt},
  };
  bindAccount();
  setBackup(true);
  for (const CycleFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set after the account is bound, so that the cycle is what meets the failure, through the
    // access object the media client uses.
    access.failNext = c.failure();
    EXPECT_EQ(cycle(), 0);
    // The canceled case follows network_timeout, so its empty error also shows that a new cycle
    // clears the last one's.
    EXPECT_EQ(state().error, c.error);
    EXPECT_FALSE(state().running);
    EXPECT_EQ(state().phase, BackupPhase::idle);
  }
}

TEST_F(BackupCycleTest, GenerationChangeTurnsBackupOffAndTellsWhetherThisDeviceDidIt) {
  struct Case {
    const char* name;
    bool selfDelete;
    QString deletedElsewhere;
  };
  for (const Case& c : {Case{"elsewhere", false, session.accountId}, Case{"here", true, ""}}) {
    SCOPED_TRACE(c.name);
    bindAccount();
    setBackup(true);
    // This cycle runs on the old generation; the one after the post finds it changed and turns
    // backup off. It stores the account id as deleted elsewhere unless selfDelete is set, and
    // leaves that flag cleared.
    cycle();
    await(settings->setSelfDelete(c.selfDelete));
    control->post(session.accountId, "generation");
    cycle();
    EXPECT_FALSE(await(settings->read(session.accountId)).enabled);
    EXPECT_FALSE(await(settings->isSelfDelete()));
    EXPECT_EQ(stored("backup_deleted_elsewhere"), c.deletedElsewhere);
    // Otherwise the account id stored by the first case would still be there in the second, which
    // expects an empty value.
    await(preferences->removePreference("backup_deleted_elsewhere"));
  }
}

TEST_F(BackupCycleTest, SharedCyclesAreOneAndStopAndClearEmptiesTheAccountsWork) {
  addFiles(2);
  bindAccount();
  setBackup(true);
  network = backup::BackupNetwork::none;  // planned, held
  const core::SharedRun<int> first = engine->runSharedCycle();
  // Nothing is awaited between the calls, so the first run is still under way and the second call
  // joins it, even with true.
  EXPECT_TRUE(first == engine->runSharedCycle(true));
  EXPECT_EQ(await(first.wait()), 0);
  ASSERT_EQ(queue().size(), 2u);
  await(engine->stopAndClear());
  EXPECT_TRUE(queue().empty());
  EXPECT_EQ(state(), backup::BackupEngineState::stopped());
  EXPECT_EQ(cycle(), 0);  // no account any more
}

class NoQuotaCycleTest : public CycleRigTest {
 protected:
  // A quota of zero means backup is not allowed, which differs from a full one: nothing is
  // planned, where a full quota leaves records in budgetWait.
  QJsonObject accountOptions() const override { return {{"quota_bytes", 0}}; }
};

TEST_F(NoQuotaCycleTest, AnAccountWithoutQuotaIsNotAllowedAndNothingIsPlanned) {
  addFiles(2);
  bindAccount();
  setBackup(true);
  EXPECT_EQ(cycle(), 0);
  EXPECT_TRUE(state().notAllowed);
  EXPECT_EQ(state().phase, BackupPhase::idle);
  EXPECT_TRUE(queue().empty());
}

}  // namespace
}  // namespace vellora::testing
