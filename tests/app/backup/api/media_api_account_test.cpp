// MediaApi over the real account service and authorized caller against the fake cloud: a
// restored session reaches the media routes, and after a sign-out a call fails as signed out
// without reaching the service.

#include "app/backup/api/account_media_session.h"
#include "app/backup/api/media_api.h"
#include "app/cloud/account/account_api.h"
#include "app/cloud/session/secure_session_vault.h"
#include "tests/app/cloud/account/fake_photo_cache.h"
#include "tests/app/cloud/session/memory_secret_store.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/media_fixture.h"

#include <gtest/gtest.h>

#include <QSslCertificate>

using namespace vellora;
using namespace vellora::backup;
using vellora::testing::await;

namespace {

// MediaApi needs an encoder to be built, but the test only asks for the catalog head, so an empty
// delta is enough.
class MediaAccountNoDelta : public DeltaFileEncoder {
 public:
  EncodedDelta encode(const QString&, qint64, const kit::JsonArray&) const override { return {}; }
};

class MediaApiAccountTest : public vellora::testing::MediaRoutesFixture {
 protected:
  void SetUp() override {
    MediaRoutesFixture::SetUp();
    if (HasFatalFailure()) return;
    // Each object below is built over the ones before it: the service over the account API and
    // vault, the caller over the service, the media session over both, and the API last.
    client.emplace(peers.api, QSslCertificate::fromPath(peers.caFile));
    accountApi.emplace(*client);
    vault.emplace(std::make_shared<vellora::testing::MemorySecretStore>());
    cloud::AuthSession stored;
    stored.accessToken = session.accessToken;
    stored.refreshToken = session.refreshToken;
    // One hour (3,600,000 ms) past the same clock the service is given, so the access token has
    // not expired when it is restored.
    stored.accessExpiresAtMs = wall.now().toMSecsSinceEpoch() + 3'600'000;
    stored.user = {session.accountId, QStringLiteral("Ana"), QStringLiteral("ana@example.com")};
    stored.provider = QStringLiteral("google");
    // Must come before restore, which takes the signed-in session from the vault.
    await(vault->writeSession(stored));
    service.emplace(*accountApi, *vault, photos, wall, identity, google, apple);
    await(service->restore());
    caller.emplace(*client, *service, sockets);
    access.emplace(*service, *caller);
    api.emplace(*client, *access, hlc, wall, encoder);
  }

  // Counts this account's logged requests on media routes only, so the requests of the account
  // service, such as the one for signing out, do not disturb the comparison.
  int mediaRequests() {
    int count = 0;
    for (const QJsonObject& entry : control->log(session.accountId)) {
      if (entry.value("route").toString().contains("/v1/media/")) ++count;
    }
    return count;
  }

  core::ManualClock wall{QDateTime::currentDateTime()};
  sync::HybridLogicalClock hlc{wall};
  MediaAccountNoDelta encoder;
  // Optional because they need the server address and session, known only after the base SetUp.
  // They are declared in the order they depend on each other, so destruction runs from the API
  // back to the client.
  std::optional<cloud::SyncHttpClient> client;
  std::optional<cloud::AccountApi> accountApi;
  std::optional<cloud::SecureSessionVault> vault;
  vellora::testing::FakePhotoCache photos;
  shell::ClientIdentity identity{QStringLiteral("Test box"), QStringLiteral("host")};
  cloud::AppleAuthProvider google;
  cloud::AppleAuthProvider apple;
  cloud::SyncSocketConnector sockets;
  std::optional<cloud::AccountService> service;
  std::optional<cloud::AuthorizedCaller> caller;
  std::optional<AccountMediaSession> access;
  std::optional<MediaApi> api;
};

TEST_F(MediaApiAccountTest, SignedInCallSucceedsAndSignedOutCallFails) {
  EXPECT_EQ(access->currentAccountId(), std::optional<QString>(session.accountId));
  const CatalogHead head = await(api->head(0));
  EXPECT_EQ(head.lastSeq, 0);
  EXPECT_EQ(api->requestsInFlight(), 0);
  const int sent = mediaRequests();
  // Shows that the counter does see media requests. Without it, an equal count after the sign-out
  // would also hold if nothing were ever counted.
  EXPECT_GE(sent, 1);

  await(service->logout());
  EXPECT_EQ(access->currentAccountId(), std::nullopt);
  // Signed out before the call: the account did not change under it, so the failure is the
  // session layer's own, not a cancellation.
  EXPECT_THROW(await(api->head(0)), sync::SyncSignedOutException);
  // The in-flight count has to return to zero when the call throws as well as when it succeeds.
  EXPECT_EQ(api->requestsInFlight(), 0);
  // The same count as before the sign-out means that the failed call never reached a media route.
  EXPECT_EQ(mediaRequests(), sent);
}

}  // namespace
