// The account service and the authorised calls against the fake cloud: refresh timing, one
// refresh for many callers, tokens rotated by another copy of the app, rejected sessions, and
// a sign-out that overtakes a refresh.

#include "app/cloud/account/account_api.h"
#include "app/cloud/account/account_service.h"
#include "app/cloud/account/authorized_caller.h"
#include "app/cloud/session/secure_session_vault.h"
#include "tests/app/cloud/account/fake_photo_cache.h"
#include "tests/app/cloud/session/memory_secret_store.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"

#include <gtest/gtest.h>

#include <QSslCertificate>

using namespace vellora;
using namespace vellora::cloud;
using vellora::sync::SyncApiException;
using vellora::sync::SyncNetworkException;
using vellora::sync::SyncSessionLostException;
using vellora::sync::SyncSignedOutException;
using vellora::testing::await;

namespace {

// Drives the account service and the authorised caller against the fake cloud, and judges them by
// the fake's request log, the vault and the announced values. Each test begins with restoreWith,
// which stores and restores the signed-in session with a chosen time left and then empties the log
// and the recorded announcements. A negative time left makes accessToken refresh at once; an ample
// one leaves the refresh to a 401 answer. The service and the caller both repeat a request after
// token_expired, but only the caller ends the session when the repeat is rejected too.
constexpr auto kRefreshRoute = "POST /v1/auth/refresh";
constexpr auto kDevicesRoute = "GET /v1/me/devices";

// The members http and api hide base members of the same names, so the base's are reached through
// http_test() and FakeCloudTest::api. The service and the caller are declared after what they are
// built on and so are destroyed first.
class AccountServiceCloudTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    // A fatal failure in the base SetUp does not stop this function by itself, and the lines below
    // need the fake to be running.
    if (HasFatalFailure()) return;
    account = control->createAccount({{"email", "ana@example.com"}, {"name", "Ana"}});
    user = signIn(account);
    http.emplace(peers.api, QSslCertificate::fromPath(peers.caFile));
    api.emplace(*http);
    clock.emplace(QDateTime::currentDateTime());
    store = std::make_shared<vellora::testing::MemorySecretStore>();
    vault.emplace(store);
    service.emplace(*api, *vault, photos, *clock, identity, google, apple);
    // Built on the same client and service, so a session ended through the caller is visible in
    // the service.
    caller.emplace(*http, *service, sockets);
    users = service->userChanges().listen([this](const auto& u) { userValues.push_back(u); });
    profiles =
        service->profileChanges().listen([this](const auto& p) { profileValues.push_back(p); });
  }

  // The signed-in session, stored and restored, with `leftMs` of validity by the test clock.
  AuthSession restoreWith(qint64 leftMs) {
    // Call it once per test: a service that has already restored does not read the vault again, so
    // a second session would be stored but not picked up.
    AuthSession session;
    session.accessToken = user.accessToken;
    session.refreshToken = user.refreshToken;
    // Zero or a negative value gives a token that has already run out.
    session.accessExpiresAtMs = clock->now().toMSecsSinceEpoch() + leftMs;
    session.user = {user.accountId, QStringLiteral("Ana"), QStringLiteral("ana@example.com")};
    session.provider = QStringLiteral("google");
    await(vault->writeSession(session));
    await(service->restore());
    // The listeners are attached in SetUp, before the restore, so its own announcement has to be
    // dropped here.
    userValues.clear();
    profileValues.clear();
    clearLog();
    return session;
  }

  void clearLog() {
    http_test().send("DELETE",
                     QUrl(peers.control + "/control/accounts/" + user.accountId + "/log"));
  }
  vellora::testing::TestHttp& http_test() { return *FakeCloudTest::http; }

  int requestsTo(const QString& route) {
    int count = 0;
    for (const QJsonObject& entry : control->log(user.accountId)) {
      if (entry.value("route").toString() == route) ++count;
    }
    return count;
  }

  // Without a count the fault serves one request, as the test with a single expired token shows.
  void fault(const char* route, QJsonObject fault) {
    fault.insert("route", route);
    control->addFault(user.accountId, fault);
  }

  // The token is a parameter, not a capture, so that a repeat after a refresh goes out with the
  // new one. The function holds the fixture's pointer and must not outlive it.
  AuthorizedRequest<kit::JsonObject> devicesRequest() {
    return [this](QString token) {
      return http->send("GET", "/v1/me/devices", {.token = std::move(token)});
    };
  }

  std::optional<AuthSession> storedSession() { return await(vault->readSession()); }

  QJsonObject account;
  SignedIn user;
  std::optional<SyncHttpClient> http;
  std::optional<AccountApi> api;
  std::optional<core::ManualClock> clock;
  std::shared_ptr<vellora::testing::MemorySecretStore> store;
  std::optional<SecureSessionVault> vault;
  vellora::testing::FakePhotoCache photos;
  SyncSocketConnector sockets;
  shell::ClientIdentity identity{QStringLiteral("Test box"), QStringLiteral("host")};
  AppleAuthProvider google;
  AppleAuthProvider apple;
  std::optional<AccountService> service;
  std::optional<AuthorizedCaller> caller;
  core::Subscription users;
  core::Subscription profiles;
  std::vector<std::optional<AccountUser>> userValues;
  std::vector<std::optional<AccountProfile>> profileValues;
};

TEST_F(AccountServiceCloudTest, SixtySecondsLeftIsRefreshedSixtyOneIsNot) {
  // 61 seconds are left, just over the margin, so the stored token is handed out as it is.
  restoreWith(61'000);
  EXPECT_EQ(await(service->accessToken()), user.accessToken);
  EXPECT_EQ(requestsTo(kRefreshRoute), 0);

  // Now exactly 60 seconds are left, and that already counts as too little.
  clock->advanceMs(1'000);
  const QString fresh = await(service->accessToken());
  EXPECT_NE(fresh, user.accessToken);
  EXPECT_EQ(requestsTo(kRefreshRoute), 1);
  ASSERT_TRUE(storedSession());
  EXPECT_EQ(storedSession()->accessToken, fresh);
  // The refresh token rotates along with the access token; storing only the latter would leave a
  // spent refresh token in the vault.
  EXPECT_NE(storedSession()->refreshToken, user.refreshToken);
  // The hour counts from the test clock, which has been moved, not from the system's time.
  EXPECT_EQ(service->currentSession()->accessExpiresAtMs,
            clock->now().toMSecsSinceEpoch() + 3600 * 1000);
  // Only the tokens changed: the screens are not told.
  EXPECT_TRUE(userValues.empty());
  EXPECT_TRUE(profileValues.empty());
  // The new token is one the service takes.
  EXPECT_NO_THROW(await(caller->run(devicesRequest())));
  EXPECT_EQ(requestsTo(kRefreshRoute), 1);
}

TEST_F(AccountServiceCloudTest, TenCallersAtOnceShareOneRefresh) {
  restoreWith(-1'000);
  std::vector<QCoro::Task<QString>> callers;
  // A QCoro task starts running when it is created, so all ten calls are under way before the
  // first is awaited.
  for (int i = 0; i < 10; ++i) callers.push_back(service->accessToken());
  std::set<QString> tokens;
  for (auto& task : callers) tokens.insert(await(std::move(task)));
  // A set with one element means that all ten callers received the same token.
  EXPECT_EQ(tokens.size(), 1u);
  EXPECT_NE(*tokens.begin(), user.accessToken);
  EXPECT_EQ(requestsTo(kRefreshRoute), 1);
}

TEST_F(AccountServiceCloudTest, TokensAnotherCopyRotatedAreTakenWithoutARequest) {
  restoreWith(-1'000);
  // Another copy of the app refreshed and stored the rotated tokens.
  const auto rotated = http_test().json("POST", FakeCloudTest::api("/v1/auth/refresh"),
                                        {{"refresh_token", user.refreshToken}});
  ASSERT_EQ(rotated.status, 200);
  AuthSession other = *storedSession();
  other = other.withTokens(rotated.json().value("access_token").toString(),
                           clock->now().toMSecsSinceEpoch() + 3'000'000,
                           rotated.json().value("refresh_token").toString());
  await(vault->writeSession(other));
  // Removes the refresh made by hand above, so the count of 0 below speaks for the service alone.
  clearLog();

  // The service has to look in the vault before it asks the cloud; the refresh token in its memory
  // has already been exchanged.
  EXPECT_EQ(await(service->accessToken()), other.accessToken);
  EXPECT_EQ(requestsTo(kRefreshRoute), 0);
  EXPECT_EQ(service->currentSession(), other);
}

TEST_F(AccountServiceCloudTest, ARefreshRejectedWith401SignsOut) {
  restoreWith(-1'000);
  control->post(user.accountId, "revoke");
  try {
    await(service->accessToken());
    FAIL() << "no failure";
  } catch (const SyncSessionLostException& e) {
    EXPECT_EQ(e.reason(), "session_revoked");
  }
  EXPECT_FALSE(service->currentSession());
  EXPECT_EQ(userValues, (std::vector<std::optional<AccountUser>>{std::nullopt}));
  EXPECT_EQ(profileValues, (std::vector<std::optional<AccountProfile>>{std::nullopt}));
  EXPECT_FALSE(storedSession());
  EXPECT_EQ(photos.clears, 1);
  // The first failure reports a lost session; later calls find none and report being signed out,
  // which is a different exception.
  EXPECT_THROW(await(service->accessToken()), SyncSignedOutException);
}

TEST_F(AccountServiceCloudTest, ANetworkFailureReachesEveryCallerAndKeepsTheSession) {
  const AuthSession session = restoreWith(-1'000);
  // Drops each attempt, however often the transport repeats it.
  fault(kRefreshRoute, {{"action", "drop"}, {"count", -1}});
  std::vector<QCoro::Task<QString>> callers;
  for (int i = 0; i < 10; ++i) callers.push_back(service->accessToken());
  std::vector<std::exception_ptr> failures;
  for (auto& task : callers) {
    try {
      await(std::move(task));
    } catch (const SyncNetworkException&) {
      failures.push_back(std::current_exception());
    }
  }
  ASSERT_EQ(failures.size(), 10u);
  // One round: the very same failure for all (the transport itself may resend a dropped
  // request, so the fake's count is not the measure here).
  for (const auto& failure : failures) EXPECT_EQ(failure, failures.front());
  // Being offline proves nothing about the tokens, so memory and vault keep the session for a
  // later try.
  EXPECT_EQ(service->currentSession(), session);
  EXPECT_EQ(storedSession(), session);
  EXPECT_TRUE(userValues.empty());
}

TEST_F(AccountServiceCloudTest, TokenExpiredTwiceSignsOutThroughTheCallerOnly) {
  restoreWith(600'000);
  // One fault for the first request and one for the repeat after the refresh.
  fault(kDevicesRoute, {{"status", 401}, {"message", "token_expired"}, {"count", 2}});
  try {
    await(service->runAuthorized(devicesRequest()));
    FAIL() << "no failure";
  } catch (const SyncApiException& e) {
    EXPECT_EQ(e.status(), 401);
    EXPECT_EQ(e.message(), "token_expired");
  }
  // runAuthorized passes the second 401 on as it came and leaves the session in place.
  EXPECT_TRUE(service->currentSession());
  EXPECT_EQ(requestsTo(kRefreshRoute), 1);

  // The first pair is used up by now, so the caller needs its own.
  fault(kDevicesRoute, {{"status", 401}, {"message", "token_expired"}, {"count", 2}});
  try {
    await(caller->run(devicesRequest()));
    FAIL() << "no failure";
  } catch (const SyncSessionLostException& e) {
    EXPECT_EQ(e.reason(), "token_expired");
  }
  // Counted since restoreWith: one refresh for each of the two calls.
  EXPECT_EQ(requestsTo(kRefreshRoute), 2);
  EXPECT_FALSE(service->currentSession());
  EXPECT_FALSE(storedSession());
}

TEST_F(AccountServiceCloudTest, TokenExpiredOnceIsRefreshedAndRunAgain) {
  restoreWith(600'000);
  fault(kDevicesRoute, {{"status", 401}, {"message", "token_expired"}});
  const kit::JsonObject answer = await(caller->run(devicesRequest()));
  EXPECT_EQ(answer.members().front().first, "devices");
  EXPECT_EQ(requestsTo(kRefreshRoute), 1);
  // The rejected request and its repeat.
  EXPECT_EQ(requestsTo(kDevicesRoute), 2);
  EXPECT_TRUE(service->currentSession());
}

TEST_F(AccountServiceCloudTest, AnotherRejectionForgetsTheSessionOnBothPaths) {
  restoreWith(600'000);
  control->post(user.accountId, "revoke");
  // The rejection is not token_expired, so the caller gives the session up at once; the refresh
  // count of 0 below confirms it.
  EXPECT_THROW(await(caller->run(devicesRequest())), SyncSessionLostException);
  EXPECT_FALSE(service->currentSession());
  EXPECT_EQ(requestsTo(kRefreshRoute), 0);
  // Signed out now: the next call fails before any request.
  EXPECT_THROW(await(service->runAuthorized(devicesRequest())), SyncSignedOutException);
  // The one request is the caller's; runAuthorized added none.
  EXPECT_EQ(requestsTo(kDevicesRoute), 1);
}

TEST_F(AccountServiceCloudTest, OtherServiceErrorsPassUnchangedAndKeepTheSession) {
  restoreWith(600'000);
  // A 403 refuses this one request and says nothing against the session, so it must not sign the
  // user out.
  fault(kDevicesRoute, {{"status", 403}, {"message", "forbidden_here"}});
  try {
    await(caller->run(devicesRequest()));
    FAIL() << "no failure";
  } catch (const SyncApiException& e) {
    EXPECT_EQ(e.status(), 403);
  }
  EXPECT_TRUE(service->currentSession());
}

TEST_F(AccountServiceCloudTest, ASignOutDuringARefreshDropsItsResult) {
  restoreWith(-1'000);
  // Holds the answer back for 1.5 seconds, so that the sign-out below finishes while the refresh
  // is still under way.
  fault(kRefreshRoute, {{"delay_ms", 1500}});
  // The task starts at once, so the refresh is already pending when clearLocal runs.
  auto pending = service->accessToken();
  await(service->clearLocal());
  EXPECT_THROW(await(std::move(pending)), SyncSignedOutException);
  // The service did answer the refresh, after the sign-out; nothing of it came back.
  const QList<QJsonObject> log = control->log(user.accountId);
  // Only the refresh is in the log. Its 200 shows that the result was dropped here and not refused
  // by the cloud.
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].value("status").toInt(), 200);
  EXPECT_FALSE(service->currentSession());
  EXPECT_FALSE(storedSession());
  // A late write of the refreshed tokens would bring the entry back and sign the user in again at
  // the next start.
  EXPECT_FALSE(store->entries.contains("tessaran_sync.session"));
  EXPECT_EQ(userValues, (std::vector<std::optional<AccountUser>>{std::nullopt}));
}

}  // namespace
