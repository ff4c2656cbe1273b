// Sign-in through the browser against the fake provider and service, every status, and
// sign-out. The system browser is replaced by a small client that follows the provider's
// redirect back to the app's listener as a browser would.

#include "app/cloud/account/account_api.h"
#include "app/cloud/account/account_service.h"
#include "app/cloud/account/google_auth_provider.h"
#include "app/cloud/session/secure_session_vault.h"
#include "tests/app/cloud/account/fake_photo_cache.h"
#include "tests/app/cloud/session/memory_secret_store.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>

using namespace vellora;
using namespace vellora::cloud;
using vellora::testing::await;

namespace {

// Follows the authorize address to its redirect and takes the redirect to the listener.
class TestBrowser {
 public:
  // `follow` takes the redirect to the listener unchanged and `wrongState` replaces its state
  // first. `stay` reports success but sends nothing, so the sign-in keeps waiting, and `refuse`
  // reports that no browser could be opened.
  enum class Mode { follow, stay, refuse, wrongState };

  explicit TestBrowser(const QString& caFile) {
    tls_ = QSslConfiguration::defaultConfiguration();
    tls_.setCaCertificates(QSslCertificate::fromPath(caFile));
  }

  bool open(const QUrl& url) {
    // Recorded before the mode is looked at, so an empty list means that the app did not try to
    // open a browser at all, not even one that refused.
    opened.append(url);
    if (mode == Mode::refuse) return false;
    if (mode == Mode::stay) return true;
    QNetworkRequest request(url);
    request.setSslConfiguration(tls_);
    // The reply has to end at the provider's redirect itself, because its location header is read
    // below and, in one mode, altered.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = manager_.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
      reply->deleteLater();
      QUrl back = QUrl::fromEncoded(reply->rawHeader("location"));
      if (mode == Mode::wrongState) {
        QUrlQuery query(back);
        // Only the state is exchanged; the other query items stay, so a refusal can be put down to
        // the state.
        query.removeAllQueryItems("state");
        query.addQueryItem("state", "not-the-state");
        back.setQuery(query);
      }
      redirects.append(back);
      QNetworkReply* landing = manager_.get(QNetworkRequest(back));
      QObject::connect(landing, &QNetworkReply::finished, landing, [this, landing] {
        landingStatus = landing->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Set after the status, so whoever sees `landed` reads the final value.
        landed = true;
        landing->deleteLater();
      });
    });
    // Returns before either request has finished. The answer reaches the app through its listener,
    // not through this call.
    return true;
  }

  Mode mode = Mode::follow;
  QList<QUrl> opened;
  QList<QUrl> redirects;
  // The listener's answer reaches this client after the sign-in may already have ended: read
  // the status once `landed`.
  bool landed = false;
  // Stays 0 when the listener's reply carries no HTTP status, for example after a refused
  // connection.
  int landingStatus = 0;

 private:
  QNetworkAccessManager manager_;
  QSslConfiguration tls_;
};

// A provider whose sign-out never ends.
class HangingProvider final : public AuthProvider {
 public:
  bool available() const override { return true; }
  QCoro::Task<ProviderSignInResult> signIn() override {
    co_return ProviderSignInResult::failedWith(SignInFailure::failed);
  }
  QCoro::Task<> signOut() override {
    // Counted before the wait, since nothing after it is reached. The server is not listening, so
    // its signal is not emitted.
    ++signOuts;
    QTcpServer never;  // a signal that never comes
    auto waiting = qCoro(&never, &QTcpServer::newConnection);
    co_await waiting;
  }
  int signOuts = 0;
};

// Joins the browser, the Google provider and the account service to the fake. The store and the
// vault outlive `build()`, so a test can put a new service on the session an earlier one has
// saved. Values sent to the two listeners are collected in order, also across a rebuild.
class SignInCloudTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    if (HasFatalFailure()) return;
    account =
        control->createAccount({{"email", "ana@example.com"}, {"name", "Ana"}, {"photo", true}});
    cas = QSslCertificate::fromPath(peers.caFile);
    browser.emplace(peers.caFile);
    apiHttp.emplace(peers.api, cas);
    build(account.value("client_id").toString());
  }

  // Builds the service anew. The old service goes first, because it was constructed with the
  // provider and API objects that are replaced next. A given `apiBase` moves the service's own
  // requests alone; the authorize and token addresses stay at the fake, so the provider's part of
  // a sign-in still works.
  void build(const QString& clientId, std::optional<QString> apiBase = std::nullopt) {
    service.reset();
    googleProvider.reset();
    if (apiBase) apiHttp.emplace(*apiBase, cas);
    api.emplace(*apiHttp);
    GoogleSignInSettings settings{clientId, QUrl(peers.api + "/oauth/authorize"),
                                  QUrl(peers.api + "/oauth/token"), QUrl()};
    googleProvider.emplace(
        settings, [this](const QUrl& url) { return browser->open(url); }, cas);
    service.emplace(*api, vault, photos, clock, identity, *googleProvider, apple);
    users = service->userChanges().listen([this](const auto& u) { userValues.push_back(u); });
    profiles =
        service->profileChanges().listen([this](const auto& p) { profileValues.push_back(p); });
  }

  // Reads the log of whatever `account` holds at the moment, so a test that assigns another
  // account also switches logs.
  QList<QJsonObject> logOf(const QString& route) {
    QList<QJsonObject> out;
    for (const QJsonObject& entry : control->log(account.value("id").toString())) {
      if (entry.value("route").toString() == route) out.append(entry);
    }
    return out;
  }

  SignInResult signInWithGoogle() { return await(service->signIn(*googleProvider)); }
  // The status the browser got from the listener, once its answer has arrived.
  int landingStatus() {
    EXPECT_TRUE(vellora::testing::spinUntil([this] { return browser->landed; }));
    return browser->landingStatus;
  }

  QJsonObject account;
  QList<QSslCertificate> cas;
  std::optional<TestBrowser> browser;
  std::optional<SyncHttpClient> apiHttp;
  std::optional<AccountApi> api;
  // Must stay above `vault`, whose initializer uses it: members are initialized in the order of
  // their declaration.
  std::shared_ptr<vellora::testing::MemorySecretStore> store =
      std::make_shared<vellora::testing::MemorySecretStore>();
  SecureSessionVault vault{store};
  vellora::testing::FakePhotoCache photos;
  // Starts at the real time and then moves when a test advances it, so an expiry can be passed
  // without waiting.
  core::ManualClock clock{QDateTime::currentDateTime()};
  shell::ClientIdentity identity{QStringLiteral("Ana's box"), QStringLiteral("host")};
  std::optional<GoogleAuthProvider> googleProvider;
  AppleAuthProvider apple;
  std::optional<AccountService> service;
  core::Subscription users;
  core::Subscription profiles;
  std::vector<std::optional<AccountUser>> userValues;
  std::vector<std::optional<AccountProfile>> profileValues;
};

TEST_F(SignInCloudTest, SignsInThroughTheBrowser) {
  const SignInResult result = signInWithGoogle();
  ASSERT_EQ(result.status, SignInStatus::ok) << result.message.value_or("").toStdString();
  EXPECT_EQ(result.user->id, account.value("id").toString());
  EXPECT_EQ(result.user->email, QStringLiteral("ana@example.com"));
  EXPECT_EQ(core::enumText(result.status), "SignInStatus.ok");

  const std::optional<AuthSession> stored = await(vault.readSession());
  ASSERT_TRUE(stored);
  // The saved session and the one in memory must be equal, or a restart would continue with
  // something else.
  EXPECT_EQ(stored, service->currentSession());
  EXPECT_EQ(stored->provider, "google");
  EXPECT_EQ(stored->photoUrl, account.value("photo_url").toString());
  EXPECT_TRUE(stored->photoResolved);
  ASSERT_EQ(userValues.size(), 1u);
  EXPECT_EQ(userValues[0], result.user);
  ASSERT_EQ(profileValues.size(), 1u);
  EXPECT_EQ(profileValues[0]->photoUrl, stored->photoUrl);

  // The provider saw an S256 challenge (and the token exchange checked it against the verifier).
  const QUrlQuery asked(browser->opened.value(0));
  EXPECT_EQ(asked.queryItemValue("code_challenge_method"), "S256");
  EXPECT_EQ(asked.queryItemValue("scope", QUrl::FullyDecoded), "openid email profile");
  EXPECT_EQ(QUrl(asked.queryItemValue("redirect_uri", QUrl::FullyDecoded)).host(), "127.0.0.1");
  EXPECT_EQ(logOf("POST /oauth/token").size(), 1);
  EXPECT_EQ(landingStatus(), 200);
  // The service holds this device as a Linux one under its id.
  const QString deviceId = await(vault.deviceId());
  // The checks in the loop run for a matching device alone. Without this flag, an empty list would
  // pass.
  bool found = false;
  for (const QJsonValue device :
       control->account(account.value("id").toString()).value("devices").toArray()) {
    if (device.toObject().value("id").toString() != deviceId) continue;
    found = true;
    EXPECT_EQ(device.toObject().value("platform").toString(), "linux");
    EXPECT_EQ(device.toObject().value("name").toString(), "Ana's box");
  }
  EXPECT_TRUE(found);
  // And the session works for an authorised call.
  auto caller = [&](QString token) {
    return apiHttp->send("GET", "/v1/me/devices", {.token = std::move(token)});
  };
  // `runAuthorized` hands the session's token to the caller, so a call that does not throw shows
  // that the service accepts the token.
  EXPECT_NO_THROW(await(service->runAuthorized<kit::JsonObject>(caller)));
}

// `arrange` brings about one failure just before the sign-in. A `message` left out is still
// compared: the result must then carry none.
struct StatusCase {
  const char* name;
  std::function<void()> arrange;
  SignInStatus status;
  std::optional<QString> message = std::nullopt;
};

TEST_F(SignInCloudTest, EveryStatusAsTheTableSays) {
  const QString accountId = account.value("id").toString();
  // The outer lambda fixes the answer and the inner one adds the fault when its case runs. The
  // message is kept as a pointer, which is fine for the string literals passed here.
  const auto serviceFault = [this, accountId](int status, const char* message) {
    return [this, accountId, status, message]() {
      control->addFault(
          accountId, {{"route", "POST /v1/auth/google"}, {"status", status}, {"message", message}});
    };
  };
  // A failure at the provider or browser gives no message, while one from the service passes its
  // text on. A 503 counts as `notConfigured` with the text "google_not_configured"; "bad_response"
  // and the shorter "configured" come with the same status and give `failed`.
  const std::vector<StatusCase> cases = {
      {"provider access_denied",
       [this, accountId]() {
         control->post(accountId, "provider", {{"mode", "cancel"}});
       },
       SignInStatus::canceled},
      {"provider unauthorized client",
       [this, accountId]() {
         control->post(accountId, "provider", {{"mode", "not_configured"}});
       },
       SignInStatus::notConfigured},
      {"no browser", [this]() { browser->mode = TestBrowser::Mode::refuse; },
       SignInStatus::notConfigured},
      {"503 google_not_configured", serviceFault(503, "google_not_configured"),
       SignInStatus::notConfigured, QStringLiteral("google_not_configured")},
      {"503 bad_response", serviceFault(503, "bad_response"), SignInStatus::failed,
       QStringLiteral("bad_response")},
      {"503 short message", serviceFault(503, "configured"), SignInStatus::failed,
       QStringLiteral("configured")},
      {"400", serviceFault(400, "invalid_device"), SignInStatus::failed,
       QStringLiteral("invalid_device")},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The provider mode, the faults and the browser mode can outlast a case, so each is put back
    // before the next one is arranged.
    control->post(accountId, "provider", {{"mode", "ok"}});
    control->clearFaults(accountId);
    browser->mode = TestBrowser::Mode::follow;
    c.arrange();
    const SignInResult result = signInWithGoogle();
    EXPECT_EQ(result.status, c.status) << core::enumText(result.status).toStdString();
    EXPECT_EQ(result.message, c.message);
    EXPECT_FALSE(result.user);
    EXPECT_FALSE(service->currentSession());
    EXPECT_FALSE(await(vault.readSession()));
  }
  // The failures above must not reach the listeners, not even as an empty user.
  EXPECT_TRUE(userValues.empty());
}

TEST_F(SignInCloudTest, NoClientIdIsNotConfiguredWithoutTraffic) {
  // Replaces the service from SetUp with one whose provider has an empty client id; the sign-in
  // must end before a page is opened.
  build(QString());
  EXPECT_EQ(signInWithGoogle().status, SignInStatus::notConfigured);
  EXPECT_TRUE(browser->opened.isEmpty());
  EXPECT_TRUE(control->log(account.value("id").toString()).isEmpty());
}

TEST_F(SignInCloudTest, AppleIsNotConfiguredWithoutTraffic) {
  EXPECT_FALSE(apple.available());
  EXPECT_EQ(await(service->signIn(apple)).status, SignInStatus::notConfigured);
  EXPECT_TRUE(browser->opened.isEmpty());
  EXPECT_TRUE(control->log(account.value("id").toString()).isEmpty());
}

TEST_F(SignInCloudTest, AnUnreachableServiceIsOfflineWithTheReason) {
  // Port 0 lets the system choose a free port. Closing the server again leaves an address where
  // nothing listens, so the connection fails.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const QString base = QStringLiteral("https://127.0.0.1:%1").arg(closed.serverPort());
  closed.close();
  // The browser steps still succeed at the fake; the service's own address is what cannot be
  // reached.
  build(account.value("client_id").toString(), base);
  const SignInResult result = signInWithGoogle();
  EXPECT_EQ(result.status, SignInStatus::offline);
  EXPECT_EQ(result.message, QStringLiteral("socket"));
}

TEST_F(SignInCloudTest, CancelDuringTheBrowserWaitIsCanceledAndClosesTheListener) {
  browser->mode = TestBrowser::Mode::stay;
  // Not awaited yet: the task runs up to its wait for the browser, and the test needs control back
  // to cancel it.
  auto signingIn = service->signIn(*googleProvider);
  ASSERT_TRUE(vellora::testing::spinUntil([&] { return googleProvider->waitingForBrowser(); }));
  // The authorize address names the listener's port, which is the way to find out where to probe
  // after the cancel.
  const QUrl redirect(
      QUrlQuery(browser->opened.value(0)).queryItemValue("redirect_uri", QUrl::FullyDecoded));
  googleProvider->cancel();
  EXPECT_EQ(await(std::move(signingIn)).status, SignInStatus::canceled);
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(redirect.port()));
  // A connection here would mean that the listener had outlived the canceled sign-in.
  EXPECT_FALSE(probe.waitForConnected(2000));
}

TEST_F(SignInCloudTest, AWrongStateFailsWithoutATokenRequest) {
  browser->mode = TestBrowser::Mode::wrongState;
  EXPECT_EQ(signInWithGoogle().status, SignInStatus::failed);
  // The state is checked before the code is exchanged, so a redirect with a foreign state does not
  // lead to a token request.
  EXPECT_TRUE(logOf("POST /oauth/token").isEmpty());
  EXPECT_EQ(landingStatus(), 404);
}

TEST_F(SignInCloudTest, AnotherUserClearsThePhotoCacheTheSameUserKeepsIt) {
  ASSERT_EQ(signInWithGoogle().status, SignInStatus::ok);
  ASSERT_EQ(signInWithGoogle().status, SignInStatus::ok);
  // The second sign-in was by the same user, so the photo is still the right one and no clear is
  // asked for.
  EXPECT_EQ(photos.clears, 0);
  account = control->createAccount({{"email", "bo@example.com"}});
  build(account.value("client_id").toString());
  // The rebuilt service has no session in memory. It has to load Ana's from the vault first, or
  // there would be no earlier user to differ from Bo.
  await(service->restore());
  ASSERT_EQ(signInWithGoogle().status, SignInStatus::ok);
  EXPECT_EQ(photos.clears, 1);
  EXPECT_EQ(service->currentSession()->user.email, QStringLiteral("bo@example.com"));
}

TEST_F(SignInCloudTest, ARefusingVaultRaisesAndLeavesThePreviousSession) {
  ASSERT_EQ(signInWithGoogle().status, SignInStatus::ok);
  const AuthSession before = *service->currentSession();
  store->refuseWrites = true;
  // A failed save is raised to the caller and not turned into a status. The session in memory
  // stays the earlier one, and the single user value is from the first sign-in.
  EXPECT_THROW(signInWithGoogle(), KeyStoreException);
  EXPECT_EQ(service->currentSession(), before);
  EXPECT_EQ(userValues.size(), 1u);
}

TEST_F(SignInCloudTest, SignOutEndsTheSessionAtTheServiceAndHere) {
  ASSERT_EQ(signInWithGoogle().status, SignInStatus::ok);
  // Drops what the sign-in reported, so the comparisons below see the sign-out's values alone: one
  // empty user and one empty profile.
  userValues.clear();
  profileValues.clear();
  await(service->logout());
  EXPECT_EQ(logOf("POST /v1/auth/logout").size(), 1);
  EXPECT_FALSE(service->currentSession());
  EXPECT_FALSE(await(vault.readSession()));
  EXPECT_EQ(userValues, (std::vector<std::optional<AccountUser>>{std::nullopt}));
  EXPECT_EQ(profileValues, (std::vector<std::optional<AccountProfile>>{std::nullopt}));
}

TEST_F(SignInCloudTest, SignOutOfflineStillSignsOut) {
  ASSERT_EQ(signInWithGoogle().status, SignInStatus::ok);
  // The request is dropped without an answer; the local session must still go and the listeners
  // still hear of it once.
  control->addFault(account.value("id").toString(),
                    {{"route", "POST /v1/auth/logout"}, {"action", "drop"}});
  userValues.clear();
  await(service->logout());
  EXPECT_FALSE(service->currentSession());
  EXPECT_FALSE(await(vault.readSession()));
  EXPECT_EQ(userValues, (std::vector<std::optional<AccountUser>>{std::nullopt}));
}

TEST_F(SignInCloudTest, SignOutWhoseRefreshIsRejectedReportsNothing) {
  ASSERT_EQ(signInWithGoogle().status, SignInStatus::ok);
  // 3600 * 1000 ms is one hour, which takes the access token past its expiry, so the sign-out
  // needs a refresh first. The revocation below makes the service reject that refresh.
  clock.advanceMs(3600 * 1000);
  control->post(account.value("id").toString(), "revoke");
  EXPECT_NO_THROW(await(service->logout()));
  EXPECT_FALSE(service->currentSession());
  EXPECT_FALSE(await(vault.readSession()));
  // Without a refreshed token there is nothing to send the sign-out with, so it ends on this
  // device alone.
  EXPECT_TRUE(logOf("POST /v1/auth/logout").isEmpty());
}

TEST_F(SignInCloudTest, SignOutWithNothingSignedInSendsNothing) {
  await(service->restore());
  await(service->logout());
  EXPECT_TRUE(control->log(account.value("id").toString()).isEmpty());
  // The user was already empty, so the sign-out is no change and reports none.
  EXPECT_TRUE(userValues.empty());
}

TEST_F(SignInCloudTest, ProvidersThatHangDoNotHoldTheSignOut) {
  HangingProvider hangingGoogle;
  HangingProvider hangingApple;
  // Old service first, then a new one with the hanging providers. The listeners from `build()`
  // belonged to the old one, so this test looks at the session and not at reported values.
  service.reset();
  service.emplace(*api, vault, photos, clock, identity, hangingGoogle, hangingApple);
  const SignedIn signedIn = signIn(account);
  AuthSession session;
  session.accessToken = signedIn.accessToken;
  session.refreshToken = signedIn.refreshToken;
  // 600,000 ms is ten minutes ahead on the test's own clock, so the sign-out can use the token
  // without a refresh.
  session.accessExpiresAtMs = clock.now().toMSecsSinceEpoch() + 600'000;
  session.user = {signedIn.accountId, std::nullopt, std::nullopt};
  session.provider = QStringLiteral("google");
  await(vault.writeSession(session));
  await(service->restore());
  await(service->logout());
  // Both providers are asked although the session came from Google, and the sign-out has returned
  // while both calls are still waiting.
  EXPECT_EQ(hangingGoogle.signOuts, 1);
  EXPECT_EQ(hangingApple.signOuts, 1);
  EXPECT_EQ(logOf("POST /v1/auth/logout").size(), 1);
  EXPECT_FALSE(service->currentSession());
}

}  // namespace
