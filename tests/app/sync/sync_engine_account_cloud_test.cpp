// The sync data follows the signed-in account: switching to another account over unsent
// changes waits for the user, signing out pushes first or refuses, deleting the account resets
// the store; two accounts on the fake cloud.

#include "app/cloud/account/auth_provider.h"
#include "app/sync/cloud_exceptions.h"
#include "app/sync/settings_sync_adapter.h"
#include "tests/app/sync/engine_device.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>

using namespace vellora;
using namespace vellora::sync;
using vellora::testing::await;
using vellora::testing::EngineDevice;

namespace {

// Signs in with the given account's identity token.
class AccountTokenProvider final : public cloud::AuthProvider {
 public:
  explicit AccountTokenProvider(QString idToken) : idToken_(std::move(idToken)) {}
  bool available() const override { return true; }
  QCoro::Task<cloud::ProviderSignInResult> signIn() override {
    // The identity is built from a token given in advance, so the sign-in asks no real provider.
    co_return cloud::ProviderSignInResult::of({QStringLiteral("google"), idToken_, std::nullopt});
  }
  QCoro::Task<> signOut() override { co_return; }

 private:
  QString idToken_;
};

// Fixture with two accounts, `first` and `second`, and one computer that SetUp leaves signed in to
// `first`. Tests write on that computer, most move it to `second` with signInSecond(), and they
// read the engine's state, the local store and preferences, and the cloud's request log.
class SyncAccountCloudTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // accounts would be asked of a cloud that did not come up.
    if (HasFatalFailure()) return;
    first = control->createAccount();
    second = control->createAccount();
    computer = std::make_unique<EngineDevice>(peers);
    const SignedIn user = signIn(first, computer->deviceId());
    computer->signIn(user.accountId, user.accessToken, user.refreshToken);
  }

  // The second account as the user signs in to it here; waits for the binding.
  void signInSecond() {
    // Fresh: the account's token of the last lookup may have been used.
    AccountTokenProvider provider(control->account(id(second)).value("id_token").toString());
    const cloud::SignInResult result = await(computer->service.signIn(provider));
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(result.status, cloud::SignInStatus::ok);
    // The binding decides whether the switch waits, wipes or adopts, so a test can check that
    // outcome once this returns; what a first cycle then pulls needs quiesce() as well.
    await(computer->engine->refreshAccountBinding());
  }

  static QString id(const QJsonObject& account) { return account.value("id").toString(); }

  bool logoutSeen(const QJsonObject& account) {
    // The cloud's own log is searched, so a session dropped only on the computer does not count as
    // a logout.
    for (const QJsonObject& entry : control->log(id(account))) {
      if (entry.value("path").toString() == "/v1/auth/logout") return true;
    }
    return false;
  }

  QJsonObject first;
  QJsonObject second;
  std::unique_ptr<EngineDevice> computer;
};

// Three unsent rows, one for each key written, hold the switch back until confirmAccountSwitch()
// wipes them; the store then belongs to the second account.
TEST_F(SyncAccountCloudTest, AnotherAccountOverUnsentChangesWaitsAndConfirmingWipesThem) {
  // The second account already holds a theme.
  EngineDevice other(peers);
  const SignedIn user = signIn(second, other.deviceId());
  other.signIn(user.accountId, user.accessToken, user.refreshToken);
  other.write("theme_mode", "light");
  other.sync();

  computer->write("theme_mode", "dark");
  computer->write("font_family", "Inter");
  computer->write("grid_columns", "4");
  signInSecond();
  EXPECT_EQ(computer->engine->pendingSwitch(), PendingAccountSwitch{3});
  EXPECT_EQ(computer->engine->status().state, SyncState::accountSwitchPending);
  EXPECT_EQ(computer->engine->status().pending, 3);
  EXPECT_TRUE(computer->engine->isAccountSwitchBlocked());
  // The log is emptied after the sign-in's own requests, so anything in it after the next sync
  // would be traffic sent while the switch is still undecided.
  control->clearLog(id(second));
  computer->sync();
  EXPECT_TRUE(control->log(id(second)).isEmpty());

  await(computer->engine->confirmAccountSwitch());
  await(computer->engine->quiesce());
  EXPECT_EQ(computer->engine->pendingSwitch(), std::nullopt);
  EXPECT_EQ(computer->engine->boundUserId(), id(second));
  EXPECT_EQ(computer->meta("owner_user_id"), id(second));
  EXPECT_EQ(computer->pref("font_family"), std::nullopt);
  EXPECT_EQ(computer->pref("grid_columns"), std::nullopt);
  // This computer held dark; light was written by the other computer of the second account, so the
  // wipe was followed by a read from the cloud.
  EXPECT_EQ(computer->pref("theme_mode"), "light");
  EXPECT_EQ(computer->outboxCount(), 0);
  EXPECT_EQ(computer->meta("snapshot_pending"), std::nullopt);
  EXPECT_EQ(computer->engine->status().state, SyncState::idle);
}

TEST_F(SyncAccountCloudTest, AbandoningTheSwitchSignsTheNewUserOutAndKeepsTheOwnersChanges) {
  computer->write("theme_mode", "dark");
  computer->write("font_family", "Inter");
  computer->write("grid_columns", "4");
  signInSecond();
  ASSERT_TRUE(computer->engine->pendingSwitch());
  await(computer->engine->abandonAccountSwitch());
  EXPECT_TRUE(logoutSeen(second));
  EXPECT_FALSE(computer->service.currentSession());
  EXPECT_EQ(computer->engine->status().state, SyncState::signedOut);
  // Rows, value and owner are kept together: three unsent changes, still under the first account's
  // id.
  EXPECT_EQ(computer->outboxCount(), 3);
  EXPECT_EQ(computer->pref("theme_mode"), "dark");
  EXPECT_EQ(computer->meta("owner_user_id"), id(first));
}

// With the outbox empty no change can be lost, so the switch asks nothing: the binding wipes the
// first account's data and goes on to the second account.
TEST_F(SyncAccountCloudTest, AnotherAccountOverAnEmptyOutboxWipesThePreviousOwnersData) {
  computer->write("theme_mode", "dark");
  computer->sync();
  signInSecond();
  await(computer->engine->quiesce());
  EXPECT_EQ(computer->engine->pendingSwitch(), std::nullopt);
  EXPECT_EQ(computer->engine->boundUserId(), id(second));
  EXPECT_EQ(computer->pref("theme_mode"), std::nullopt);
  EXPECT_EQ(computer->meta("owner_user_id"), id(second));
}

TEST_F(SyncAccountCloudTest, SignOutPushesFirstAndRefusesToLoseChangesUnlessForced) {
  struct Case {
    bool reachable;
    bool force;
    SignOutResult expected;
  };
  // The expected fields are status, unsent, offline and cleared. With the push reachable both rows
  // go out and 0 are left; with it dropped the 2 rows make sign-out refuse and keep everything,
  // unless forced, which clears the store and still reports 2 as unsent.
  for (const Case& c : {Case{true, false, {SignOutStatus::signedOut, 0, false, true}},
                        Case{false, false, {SignOutStatus::unsentChanges, 2, true, false}},
                        Case{false, true, {SignOutStatus::signedOut, 2, true, true}}}) {
    SCOPED_TRACE(c.expected.toString().toStdString());
    // Each case on a computer of its own, in an account of its own.
    const QJsonObject account = control->createAccount();
    EngineDevice device(peers);
    const SignedIn user = signIn(account, device.deviceId());
    device.signIn(user.accountId, user.accessToken, user.refreshToken);
    device.write("theme_mode", "dark");
    device.write("font_family", "Inter");
    if (!c.reachable) {
      // A count of -1 keeps the fault until clearFaults(), so a repeated push is dropped as well.
      control->addFault(id(account),
                        {{"route", "POST /v1/sync/{app}/push"}, {"action", "drop"}, {"count", -1}});
    }
    const SignOutResult result = await(device.engine->signOut(c.force));
    control->clearFaults(id(account));
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(device.service.currentSession().has_value(), !c.expected.cleared);
    // The typed optional is needed: std::nullopt and a plain string literal have no common type
    // for the conditional.
    EXPECT_EQ(device.pref("theme_mode"),
              c.expected.cleared ? std::nullopt : std::optional<QString>("dark"));
    EXPECT_EQ(device.outboxCount(), c.expected.cleared ? 0 : 2);
  }
  EngineDevice signedOut(peers);
  signedOut.start();
  EXPECT_EQ(await(signedOut.engine->signOut()),
            (SignOutResult{SignOutStatus::notSignedIn, 0, false, false}));
  EXPECT_EQ(SignOutResult({SignOutStatus::signedOut, 0, false, true}).toString(),
            "SignOutResult(SignOutStatus.signedOut unsent=0 offline=false cleared=true)");
  EXPECT_EQ(PendingAccountSwitch{3}.toString(), "PendingAccountSwitch(unsent=3)");
}

TEST_F(SyncAccountCloudTest, DeletingTheAccountResetsTheStoreAndLeavesNoRowForTheNextAccount) {
  computer->write("theme_mode", "dark");
  computer->sync();
  // Left unsent on purpose: deletion drops its outbox row but not its value, so it can reach the
  // next account only by adoption.
  computer->write("font_family", "Inter");
  const QString jobId = await(computer->engine->deleteAccount(first.value("email").toString()));
  EXPECT_FALSE(jobId.isEmpty());
  EXPECT_FALSE(computer->service.currentSession());
  EXPECT_EQ(computer->engine->status().state, SyncState::signedOut);
  EXPECT_EQ(computer->meta("owner_user_id"), std::nullopt);
  // The position belongs to the deleted account; if it were kept, the next account's pull could
  // start too late.
  EXPECT_EQ(computer->engine->cursor(), 0);
  EXPECT_EQ(computer->outboxCount(), 0);
  // The local values stay; the next account adopts them.
  EXPECT_EQ(computer->pref("font_family"), "Inter");
  signInSecond();
  await(computer->engine->quiesce());
  // Sends what the binding adopted; the other computer starts with nothing and can get both values
  // only from the cloud.
  computer->sync();
  EngineDevice other(peers);
  const SignedIn user = signIn(second, other.deviceId());
  other.signIn(user.accountId, user.accessToken, user.refreshToken);
  EXPECT_EQ(other.pref("font_family"), "Inter");
  EXPECT_EQ(other.pref("theme_mode"), "dark");
}

}  // namespace

namespace {

// The user is the same one the store names as owner, so it is the clear_pending mark, not a change
// of account, that causes the wipe.
TEST_F(SyncAccountCloudTest, AWipeCutOffHalfWayIsFinishedByTheNextBinding) {
  // A catalog file as a wipe killed half way leaves it: marked, rows and values still there.
  EngineDevice device(peers);
  const SignedIn user = signIn(first, device.deviceId());
  await(device.prefs.setString("theme_mode", "dark"));
  {
    SyncStore store(device.db);
    await(store.setMeta("clear_pending", QString("1")));
    await(store.setMeta("owner_user_id", id(first)));
    await(store.upsertOutbox("settings", settingsRecordUid("theme_mode"), 1));
  }
  device.signIn(user.accountId, user.accessToken, user.refreshToken);
  EXPECT_EQ(device.meta("clear_pending"), std::nullopt);
  EXPECT_EQ(device.pref("theme_mode"), std::nullopt);
  EXPECT_EQ(device.outboxCount(), 0);
  EXPECT_EQ(device.engine->boundUserId(), id(first));
  EXPECT_EQ(device.meta("owner_user_id"), id(first));
  EXPECT_EQ(device.engine->status().state, SyncState::idle);
}

// The outbox is empty after the sync, so the binding goes straight to the wipe without waiting for
// the user.
TEST_F(SyncAccountCloudTest, AWipeThatFailsBlocksSyncUntilItSucceeds) {
  computer->write("theme_mode", "dark");
  computer->sync();
  // The preferences refuse writes: their file cannot be replaced.
  const QString blocker = computer->root + "/preferences.json.tmp";
  // A directory with the name of the temporary file stops that file from being written.
  ASSERT_TRUE(QDir().mkpath(blocker));
  signInSecond();
  EXPECT_EQ(computer->engine->status().state, SyncState::error);
  ASSERT_TRUE(computer->engine->status().error);
  EXPECT_EQ(computer->engine->status().error->code, "clear_failed");
  EXPECT_TRUE(computer->engine->isAccountSwitchBlocked());
  // The mark outlives the failure, so a later sync can tell that the wipe is still to be done.
  EXPECT_EQ(computer->meta("clear_pending"), "1");
  // Nobody is bound while the first account's data may remain; otherwise it could be pushed to the
  // second account.
  EXPECT_EQ(computer->engine->boundUserId(), std::nullopt);

  // Writable again: sync now wipes and binds.
  ASSERT_TRUE(QDir(blocker).removeRecursively());
  computer->sync();
  await(computer->engine->quiesce());
  EXPECT_EQ(computer->engine->boundUserId(), id(second));
  EXPECT_EQ(computer->pref("theme_mode"), std::nullopt);
  EXPECT_EQ(computer->meta("clear_pending"), std::nullopt);
  EXPECT_EQ(computer->meta("owner_user_id"), id(second));
  EXPECT_EQ(computer->engine->status().state, SyncState::idle);
}

}  // namespace

namespace {

// The refusal comes out of deleteAccount() as an exception and leaves the session and the binding
// as they were, so the next write still syncs.
TEST_F(SyncAccountCloudTest, ADeletionTheServiceRefusesReachesTheCallerAndSyncGoesOn) {
  control->addFault(id(first),
                    {{"route", "DELETE /v1/me"}, {"status", 503}, {"message", "unavailable"}});
  EXPECT_THROW(await(computer->engine->deleteAccount(first.value("email").toString())),
               SyncApiException);
  EXPECT_TRUE(computer->service.currentSession());
  EXPECT_EQ(computer->engine->boundUserId(), id(first));
  EXPECT_FALSE(computer->engine->isAccountSwitchBlocked());
  await(computer->engine->quiesce());
  computer->write("theme_mode", "dark");
  computer->sync();
  EXPECT_EQ(computer->engine->status().state, SyncState::idle);
  EXPECT_EQ(computer->outboxCount(), 0);
}

}  // namespace
