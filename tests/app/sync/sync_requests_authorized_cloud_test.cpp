// The sync calls through the authorised caller against the fake cloud: the session's token
// reaches the service, and an access token that expired on the service is refreshed once.

#include "app/cloud/account/account_api.h"
#include "app/cloud/account/account_service.h"
#include "app/cloud/account/authorized_caller.h"
#include "app/cloud/session/secure_session_vault.h"
#include "app/sync/sync_requests.h"
#include "tests/app/cloud/account/fake_photo_cache.h"
#include "tests/app/cloud/session/memory_secret_store.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSslCertificate>

using namespace vellora;
using namespace vellora::sync;
using vellora::testing::await;

namespace {

// Runs the sync calls over a real account service and session vault, with only the secret store
// and the photo cache replaced by test versions. The session is put in the vault and restored from
// there, so a refresh goes through the same objects the calls take their token from.
class SyncRequestsAuthorizedCloudTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    if (HasFatalFailure()) return;
    user = signIn(control->createAccount());
    // The fake cloud's certificate is checked against the CA file the fixture names, not the
    // system's own list.
    http.emplace(peers.api, QSslCertificate::fromPath(peers.caFile));
    api.emplace(*http);
    clock.emplace(QDateTime::currentDateTime());
    vault.emplace(std::make_shared<vellora::testing::MemorySecretStore>());
    // Each object is built from the ones emplaced above it, so this order has to hold.
    service.emplace(*api, *vault, photos, *clock, identity, google, apple);
    caller.emplace(*http, *service, sockets);

    cloud::AuthSession session;
    session.accessToken = user.accessToken;
    session.refreshToken = user.refreshToken;
    // Valid by our clock, so only the service's 401 can start a refresh.
    session.accessExpiresAtMs = clock->now().toMSecsSinceEpoch() + 600'000;
    session.user = {user.accountId, QStringLiteral("Ana"), QStringLiteral("ana@example.com")};
    session.provider = QStringLiteral("google");
    // The write has to finish before `restore()`, which is how the service comes to hold this
    // session.
    await(vault->writeSession(session));
    await(service->restore());
  }

  // "route status" of each logged auth or sync request, in order.
  QStringList calls() {
    QStringList out;
    for (const QJsonObject& entry : control->log(user.accountId)) {
      const QString route = entry.value("route").toString();
      // Other requests logged for the account, such as those of the sign-in, would otherwise upset
      // the exact lists the tests compare.
      if (!route.contains("/v1/sync/") && !route.contains("/v1/auth/refresh")) continue;
      out << route + u' ' + QString::number(entry.value("status").toInt());
    }
    return out;
  }

  PushRequest onePush() const {
    // The stamp is the time in milliseconds padded to 13 digits, then `0000`, then the device id:
    // at 1700000000000 it reads `1700000000000-0000-<device id>`. It uses the id the user signed
    // in with, so the record names the device that pushes it.
    const QString hlc = QStringLiteral("%1-0000-%2")
                            .arg(clock->now().toMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
                            .arg(user.deviceId);
    return {
        QString(32, u'5'), 0, {{"settings", "theme", hlc, false, 1, kit::JsonObject{{"v", 2}}}}};
  }

  SignedIn user;
  // Members are destroyed in reverse order, so the caller goes before the service, and the service
  // before the vault and the client they were given. Keep that order when adding one.
  std::optional<cloud::SyncHttpClient> http;
  std::optional<cloud::AccountApi> api;
  std::optional<core::ManualClock> clock;
  std::optional<cloud::SecureSessionVault> vault;
  vellora::testing::FakePhotoCache photos;
  cloud::SyncSocketConnector sockets;
  shell::ClientIdentity identity{QStringLiteral("Test box"), QStringLiteral("host")};
  cloud::AppleAuthProvider google;
  cloud::AppleAuthProvider apple;
  std::optional<cloud::AccountService> service;
  std::optional<cloud::AuthorizedCaller> caller;
};

TEST_F(SyncRequestsAuthorizedCloudTest, PushAndPullCarryTheSessionsToken) {
  const PushRequest request = onePush();
  const PushResult pushed = await(pushSyncChanges(*caller, "vellora", request));
  EXPECT_TRUE(pushed.rejected.empty());
  const PullPage pulled = await(pullSyncChanges(*caller, "vellora", 0));
  ASSERT_EQ(pulled.changes.size(), 1u);
  // The whole record is compared, so a field lost or altered on the way out or back fails here.
  EXPECT_EQ(pulled.changes[0].change, request.changes[0]);
  const SnapshotPage state = await(fetchSyncSnapshot(*caller, "vellora", std::nullopt));
  ASSERT_EQ(state.state.size(), 1u);
  EXPECT_EQ(state.state[0], request.changes[0]);
  // The list is exact: a refresh slipped in between the calls would fail it even though every call
  // succeeded.
  EXPECT_EQ(calls(), (QStringList{"POST /v1/sync/{app}/push 200", "GET /v1/sync/{app}/pull 200",
                                  "GET /v1/sync/{app}/snapshot 200"}));
}

TEST_F(SyncRequestsAuthorizedCloudTest, AnExpiredTokenIsRefreshedOnceAndTheCallRunsAgain) {
  // The service now refuses the access token while the session still has ten minutes left by the
  // local clock, so the push goes out with the old token first.
  control->post(user.accountId, "expire");
  const PushRequest request = onePush();
  const PushResult pushed = await(pushSyncChanges(*caller, "vellora", request));
  EXPECT_TRUE(pushed.rejected.empty());
  // The fresh token serves the next call without another refresh.
  const PullPage pulled = await(pullSyncChanges(*caller, "vellora", 0));
  // Exactly one change comes back although the push was sent twice: the attempt answered 401
  // stored nothing.
  ASSERT_EQ(pulled.changes.size(), 1u);
  EXPECT_EQ(pulled.changes[0].change, request.changes[0]);
  // The order shows the recovery: the refused push, one refresh, the same push again, then a pull
  // that needs no refresh.
  EXPECT_EQ(calls(), (QStringList{"POST /v1/sync/{app}/push 401", "POST /v1/auth/refresh 200",
                                  "POST /v1/sync/{app}/push 200", "GET /v1/sync/{app}/pull 200"}));
  ASSERT_TRUE(service->currentSession());
  // The new token must also be kept in the service's session, not just used for the repeated call.
  EXPECT_NE(service->currentSession()->accessToken, user.accessToken);
}

}  // namespace
