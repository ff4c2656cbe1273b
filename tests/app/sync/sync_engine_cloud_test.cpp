// Devices of one account, each with its own data folder (preferences, catalog file, session
// file), syncing through the fake cloud with their whole engine; timers are manual. Pushes,
// retries and the misbehaving service.

#include "tests/app/sync/engine_device.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

using namespace vellora;
using namespace vellora::sync;
using vellora::testing::await;
using vellora::testing::EngineDevice;

namespace {

// Drives two whole engines, `a` and `b`, signed in to one account of the fake cloud, through good
// and bad answers to their pushes, pulls and snapshots. A test writes on a device, plants faults
// for a route, runs cycles by hand and compares the engine's status, its store and the cloud's
// log. SetUp clears that log last, and the counts cover only the engine's own app, since the
// settings family uses the same routes under another one. A fault with count -1 stays until
// clearFaults(), so a test that expects recovery clears it first.
class SyncEngineCloudTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    if (HasFatalFailure()) return;
    const QJsonObject account = control->createAccount();
    a = std::make_unique<EngineDevice>(peers);
    b = std::make_unique<EngineDevice>(peers);
    const SignedIn userA = signIn(account, a->deviceId());
    const SignedIn userB = signIn(account, b->deviceId());
    accountId = userA.accountId;
    a->signIn(userA.accountId, userA.accessToken, userA.refreshToken);
    b->signIn(userB.accountId, userB.accessToken, userB.refreshToken);
    // Counts below start after the start's own cycles.
    control->clearLog(accountId);
  }

  // The engine's own pushes (not the settings family's) answered so far.
  int enginePushes() {
    int count = 0;
    for (const QJsonObject& entry : control->log(accountId)) {
      // The route is a template shared by both apps; only the path tells the engine's own pushes
      // from those of the settings family.
      if (entry.value("route").toString() == "POST /v1/sync/{app}/push" &&
          entry.value("path").toString().contains("/v1/sync/vellora/")) {
        ++count;
      }
    }
    return count;
  }

  // The stamp the settings family holds for `key`, as the service's snapshot lists it.
  std::optional<QString> familyStamp(const QString& key) {
    // Asked with B's token: both devices share the account, so the answer also covers what A sent.
    // B must be signed in.
    const vellora::testing::HttpResult answer = http->bearer(
        "GET", api("/v1/sync/tessaran/snapshot"), b->service.currentSession()->accessToken);
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    const QJsonObject page = answer.json();
    for (const QJsonValue& change : page.value("state").toArray()) {
      if (change.toObject().value("uid").toString() == settingsRecordUid(key)) {
        return change.toObject().value("hlc").toString();
      }
    }
    return std::nullopt;
  }

  QString accountId;
  std::unique_ptr<EngineDevice> a;
  std::unique_ptr<EngineDevice> b;
};

TEST_F(SyncEngineCloudTest, AThemeSetOnOneComputerReachesTheOtherAndTheLaterWriterWins) {
  a->write("theme_mode", "dark");
  a->sync();
  EXPECT_EQ(a->engine->status().state, SyncState::idle);
  EXPECT_EQ(a->engine->status().pending, 0);
  EXPECT_EQ(await(a->engine->store().outboxCount()), 0);
  b->sync();
  EXPECT_EQ(b->pref("theme_mode"), "dark");

  b->write("theme_mode", "light");
  b->sync();
  a->sync();
  EXPECT_EQ(a->pref("theme_mode"), "light");
  EXPECT_EQ(b->pref("theme_mode"), "light");
  EXPECT_EQ(await(a->engine->store().getMeta("settings_hlc:theme_mode")),
            await(b->engine->store().getMeta("settings_hlc:theme_mode")));
  // A's own push moved its cursor; the pull skipped its record and moved on.
  EXPECT_EQ(await(a->engine->store().getMeta("cursor")), "2");
  EXPECT_EQ(a->engine->cursor(), 2);
}

TEST_F(SyncEngineCloudTest, AServerAnswering409ForEverGetsFourSendsAndTheCycleEndsAsApi) {
  control->addFault(accountId, {{"route", "POST /v1/sync/{app}/push"},
                                {"status", 409},
                                {"message", "batch_conflict"},
                                {"count", -1}});
  a->write("theme_mode", "dark");
  a->sync();
  // The first send and three repeats; without the limit a conflict that never clears would keep
  // the cycle going for ever.
  EXPECT_EQ(enginePushes(), 4);
  EXPECT_EQ(a->engine->status().state, SyncState::error);
  ASSERT_TRUE(a->engine->status().error.has_value());
  EXPECT_EQ(a->engine->status().error->code, "api");
  // The rows were freed: they wait, under no batch, for the next cycle.
  EXPECT_TRUE(await(a->engine->store().inFlightBatch()).empty());
  EXPECT_EQ(await(a->engine->store().outboxCount()), 1);
  // This error plans no retry of its own, unlike the 429 and the network failures in the tests
  // below; the row waits until a sync is requested.
  EXPECT_FALSE(a->engine->retryPending());

  control->clearFaults(accountId);
  a->sync();
  EXPECT_EQ(a->engine->status().state, SyncState::idle);
  EXPECT_EQ(await(a->engine->store().outboxCount()), 0);
}

TEST_F(SyncEngineCloudTest, RetryAfterFromTheServerIsHeldToTwoSecondsAtLeast) {
  struct Case {
    int retryAfter;
    qint64 expectedMs;
  };
  // The seconds given become milliseconds with a floor of 2,000: 7 gives 7,000, while 0 and -5
  // both give 2,000, so such an answer cannot make the engine retry at once.
  for (const Case& c : {Case{7, 7'000}, Case{0, 2'000}, Case{-5, 2'000}}) {
    SCOPED_TRACE(c.retryAfter);
    control->addFault(accountId, {{"route", "GET /v1/sync/{app}/pull"},
                                  {"status", 429},
                                  {"message", "rate_limited"},
                                  {"retry_after", c.retryAfter}});
    a->sync();
    EXPECT_EQ(a->engine->status().state, SyncState::error);
    EXPECT_TRUE(a->engine->retryPending());
    EXPECT_EQ(a->engine->backoffMs(), c.expectedMs);
    control->clearFaults(accountId);
    // A sync asked for directly does not wait for the planned retry, and its success puts the
    // delay back to 0.
    a->sync();
    EXPECT_EQ(a->engine->status().state, SyncState::idle);
    EXPECT_EQ(a->engine->backoffMs(), 0);
  }
}

TEST_F(SyncEngineCloudTest, RequestsDuringACycleLeadToExactlyOneMore) {
  a->write("theme_mode", "dark");
  // The first call starts a cycle; the other three come while it runs and share one follow-up, so
  // four requests make two pulls, not four. The follow-up is needed because a change may arrive
  // after the running cycle has read the outbox.
  auto first = a->engine->requestSync();
  auto second = a->engine->requestSync();
  auto third = a->engine->requestSync();
  auto fourth = a->engine->requestSync();
  await(std::move(first));
  await(std::move(second));
  await(std::move(third));
  await(std::move(fourth));
  int pulls = 0;
  for (const QJsonObject& entry : control->log(accountId)) {
    if (entry.value("route").toString() == "GET /v1/sync/{app}/pull" &&
        entry.value("path").toString().contains("/v1/sync/vellora/")) {
      ++pulls;
    }
  }
  EXPECT_EQ(pulls, 2);
  EXPECT_EQ(a->engine->status().state, SyncState::idle);
}

}  // namespace

namespace {

// Counts the calls of one route under the engine's own app in a log already fetched, so the caller
// chooses the moment that is compared.
int routeCalls(const QList<QJsonObject>& log, const QString& route) {
  int count = 0;
  for (const QJsonObject& entry : log) {
    if (entry.value("route").toString() == route &&
        entry.value("path").toString().contains("/v1/sync/vellora/")) {
      ++count;
    }
  }
  return count;
}

}  // namespace

TEST_F(SyncEngineCloudTest, AClockTenMinutesAheadIsCorrectedAndTheLaterWriterStillWins) {
  a->clock.advanceMs(600'000);
  a->write("theme_mode", "dark");
  a->sync();
  // Refused once as from the future, then re-stamped on the server's time and accepted.
  EXPECT_EQ(enginePushes(), 2);
  const QList<QJsonObject> log = control->log(accountId);
  QStringList batchIds;
  for (const QJsonObject& entry : log) {
    if (entry.value("path").toString() == "/v1/sync/vellora/push") {
      batchIds << QJsonDocument::fromJson(entry.value("body").toString().toUtf8())
                      .object()
                      .value("batch_id")
                      .toString();
    }
  }
  ASSERT_EQ(batchIds.size(), 2);
  // The repeat keeps its batch id although its stamps are new, so it is the same batch sent again.
  EXPECT_EQ(batchIds[0], batchIds[1]);
  // The clock runs 600,000 ms ahead, so the correction is near -600,000; the 10,000 ms of slack
  // allow for the time the test takes.
  EXPECT_LT(a->engine->clock().offsetMs(), -590'000);
  EXPECT_EQ(await(a->engine->store().outboxCount()), 0);
  EXPECT_TRUE(await(a->engine->store().inFlightBatch()).empty());
  // The settings family got the corrected stamp too, the one the value holds now.
  EXPECT_EQ(a->engine->status().state, SyncState::idle);
  const std::optional<QString> stamp = a->meta("settings_hlc:theme_mode");
  EXPECT_EQ(a->meta("family_hlc:theme_mode"), stamp);
  EXPECT_EQ(a->meta("family_dirty:theme_mode"), std::nullopt);
  EXPECT_EQ(familyStamp("theme_mode"), stamp);
  b->sync();
  EXPECT_EQ(b->pref("theme_mode"), "dark");

  b->clock.advanceMs(1'000);
  b->write("theme_mode", "light");
  b->sync();
  a->sync();
  EXPECT_EQ(a->pref("theme_mode"), "light");
  EXPECT_EQ(b->pref("theme_mode"), "light");
  EXPECT_EQ(familyStamp("theme_mode"), b->meta("settings_hlc:theme_mode"));
}

TEST_F(SyncEngineCloudTest, AThirdClockRefusalInOneRunEndsAsApiWithTheBatchStillInFlight) {
  control->addFault(
      accountId,
      {{"route", "POST /v1/sync/{app}/push"}, {"message", "hlc_in_future"}, {"count", -1}});
  a->write("theme_mode", "light");
  a->sync();
  // The first send and two repeats; the third refusal ends the run. Unlike after the repeated 409,
  // the row stays in its batch, so the store still knows what was sent.
  EXPECT_EQ(enginePushes(), 3);
  EXPECT_EQ(a->engine->status().state, SyncState::error);
  EXPECT_EQ(a->engine->status().error->code, "api");
  EXPECT_EQ(await(a->engine->store().inFlightBatch()).size(), 1u);
}

TEST_F(SyncEngineCloudTest, ANewerSchemaStopsTheEngineBeforeThePageIsApplied) {
  b->write("theme_mode", "dark");
  b->sync();
  // Only this field of the answer is replaced, so B's record is still on the page; applying it
  // would move the cursor from 0 to 1.
  control->addFault(accountId, {{"route", "GET /v1/sync/{app}/pull"},
                                {"set", QJsonObject{{"max_schema_version", 2}}}});
  a->sync();
  EXPECT_EQ(a->engine->status().state, SyncState::needsUpdate);
  EXPECT_EQ(a->engine->cursor(), 0);
  EXPECT_EQ(await(a->engine->store().getMeta("cursor")), "0");
  const int pulls = routeCalls(control->log(accountId), "GET /v1/sync/{app}/pull");
  // The state holds: a further sync must not pull again, or the engine would go on asking for
  // records it cannot read.
  a->sync();
  EXPECT_EQ(routeCalls(control->log(accountId), "GET /v1/sync/{app}/pull"), pulls);
}

TEST_F(SyncEngineCloudTest, AnExpiredCursorTakesOneSnapshotAndASecondExpiryEndsAsApi) {
  b->write("theme_mode", "dark");
  b->sync();
  control->addFault(
      accountId,
      {{"route", "GET /v1/sync/{app}/pull"}, {"status", 410}, {"message", "cursor_expired"}});
  a->sync();
  EXPECT_EQ(a->engine->status().state, SyncState::idle);
  // The fault has no count and only one pull expires: one snapshot makes up for it and leaves the
  // cursor at 1, B's single record.
  EXPECT_EQ(routeCalls(control->log(accountId), "GET /v1/sync/{app}/snapshot"), 1);
  EXPECT_EQ(a->engine->cursor(), 1);

  control->addFault(accountId, {{"route", "GET /v1/sync/{app}/pull"},
                                {"status", 410},
                                {"message", "cursor_expired"},
                                {"count", -1}});
  a->sync();
  EXPECT_EQ(a->engine->status().state, SyncState::error);
  EXPECT_EQ(a->engine->status().error->code, "api");
  // The log was not cleared, so 2 is the one snapshot from before and one more. This cycle's pull
  // expired, it took that snapshot, expired again and gave up instead of going round for ever.
  EXPECT_EQ(routeCalls(control->log(accountId), "GET /v1/sync/{app}/snapshot"), 2);
}

TEST_F(SyncEngineCloudTest, NetworkFailuresBackOffUpToAMinuteAndASuccessStartsOver) {
  control->addFault(accountId,
                    {{"route", "GET /v1/sync/{app}/pull"}, {"action", "drop"}, {"count", -1}});
  // Each failure doubles the delay from 2,000 ms; after 32,000 the next would be 64,000, which the
  // limit cuts to 60,000, where it stays.
  for (const qint64 expected : {2'000, 4'000, 8'000, 16'000, 32'000, 60'000, 60'000}) {
    a->sync();
    EXPECT_EQ(a->engine->status().state, SyncState::offline);
    EXPECT_EQ(a->engine->backoffMs(), expected);
    EXPECT_TRUE(a->engine->retryPending());
  }
  control->clearFaults(accountId);
  // The retry timer itself starts the cycle that succeeds.
  a->timers.advanceMs(60'000);
  a->sync();
  EXPECT_EQ(a->engine->status().state, SyncState::idle);
  EXPECT_EQ(a->engine->backoffMs(), 0);
  EXPECT_FALSE(a->engine->retryPending());
}

TEST_F(SyncEngineCloudTest, PagesThatNeverMoveOnEndThePullAndTheSnapshot) {
  b->write("theme_mode", "dark");
  b->sync();
  control->clearLog(accountId);
  // "More" for ever, with a cursor that stays where it is.
  control->addFault(accountId, {{"route", "GET /v1/sync/{app}/pull"},
                                {"set", QJsonObject{{"has_more", true}}},
                                {"count", -1}});
  a->sync();
  EXPECT_EQ(a->engine->status().state, SyncState::idle);
  // The first pull moves the cursor from 0 to 1; the second leaves it at 1, and a page that does
  // not move on ends the loop whatever has_more says.
  EXPECT_EQ(routeCalls(control->log(accountId), "GET /v1/sync/{app}/pull"), 2);
  EXPECT_EQ(a->pref("theme_mode"), "dark");

  // A snapshot handing out the same next page again and again.
  control->clearFaults(accountId);
  control->clearLog(accountId);
  control->addFault(
      accountId,
      {{"route", "GET /v1/sync/{app}/pull"}, {"status", 410}, {"message", "cursor_expired"}});
  control->addFault(accountId, {{"route", "GET /v1/sync/{app}/snapshot"},
                                {"set", QJsonObject{{"has_more", true}, {"next_after", "x"}}},
                                {"count", -1}});
  a->sync();
  EXPECT_EQ(a->engine->status().state, SyncState::idle);
  // The first page names x as the next start and the page read from x names x again, so the second
  // call is the last.
  EXPECT_EQ(routeCalls(control->log(accountId), "GET /v1/sync/{app}/snapshot"), 2);
}
