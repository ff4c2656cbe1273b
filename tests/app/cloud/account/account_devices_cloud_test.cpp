// The account's devices and the deletion of the account against the fake cloud: the list as
// the service orders it and its malformed forms, signing another device out, ids that must stay
// one path segment, and a deletion that either clears everything here or changes nothing.

#include "app/cloud/account/account_api.h"
#include "app/cloud/account/account_service.h"
#include "app/cloud/session/secure_session_vault.h"
#include "tests/app/cloud/account/fake_photo_cache.h"
#include "tests/app/cloud/session/memory_secret_store.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSslCertificate>

#include <stdexcept>

using namespace vellora;
using namespace vellora::cloud;
using vellora::sync::SyncApiException;
using vellora::sync::SyncNetworkException;
using vellora::sync::SyncSessionLostException;
using vellora::sync::SyncSignedOutException;
using vellora::testing::await;

namespace {

// Signs one device in to the fake cloud, restores that session into an account service, and checks
// what listing, revoking and deletion do to the cloud's log, the vault, the photo cache and the
// two change streams. Tests plant faults by route, run the service's coroutines through await, and
// compare the outcome with the session the fixture kept. SetUp attaches its listeners only after
// the restore and empties the log last, so a test starts with no announcements and no requests.
// Two helpers state the allowed end states: everything as before, or everything cleared once.
constexpr auto kListRoute = "GET /v1/me/devices";
constexpr auto kRevokeRoute = "DELETE /v1/me/devices/{id}";
constexpr auto kDeleteRoute = "DELETE /v1/me";
constexpr auto kRefreshRoute = "POST /v1/auth/refresh";

const QString kThisDevice = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kOtherDevice = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
const QString kOtherAppDevice = QStringLiteral("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
// The 123 ms are deliberate: a reader that drops the fraction fails the comparison of lastSeenAt.
constexpr qint64 kOtherLastSeenMs = 1'767'225'600'123;  // 2026-01-01T00:00:00.123Z

// Counts its sign-outs; may refuse them, which the account service must shrug off.
class CountingProvider final : public AuthProvider {
 public:
  explicit CountingProvider(bool refuses) : refuses_(refuses) {}
  bool available() const override { return true; }
  QCoro::Task<ProviderSignInResult> signIn() override {
    co_return ProviderSignInResult::failedWith(SignInFailure::canceled);
  }
  QCoro::Task<> signOut() override {
    // Counted before the throw, so a refused sign-out still shows up as an attempt.
    ++signOuts;
    if (refuses_) throw std::runtime_error("provider unavailable");
    // The co_return makes this a coroutine, so the exception above is held in the task and
    // surfaces where the task is awaited, not at the call itself.
    co_return;
  }
  int signOuts = 0;

 private:
  bool refuses_;
};

// Members stand in dependency order: the service comes after the client, vault, clock, photo cache
// and providers it is built on, so it is destroyed before them. Keep that order when adding a
// member. The http declared here hides the base fixture's client of the same name, which is why
// that one is written FakeCloudTest::http.
class AccountDevicesCloudTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function. Without this check the
    // lines below would use a control client and addresses that may not be set up.
    if (HasFatalFailure()) return;
    // Devices made here come before the one that signs in below.
    const QJsonArray devices{
        QJsonObject{{"id", kOtherDevice},
                    {"app_id", "vellora"},
                    {"platform", "windows"},
                    {"name", "Escritório"},
                    {"app_version", "0.9.0"},
                    {"created_at_ms", kOtherLastSeenMs - 86'400'000},
                    {"last_seen_at_ms", kOtherLastSeenMs}},
        QJsonObject{{"id", kOtherAppDevice}, {"app_id", "tessaran"}, {"platform", "ios"}},
    };
    // This address is also the confirmation text that the deletion tests send.
    account = control->createAccount({{"email", "bia@example.com"}, {"devices", devices}});
    // Signing in registers kThisDevice after the two devices above, which makes three in the list.
    user = signIn(account, kThisDevice);
    // The client and what depends on it are optionals filled here because the fake's address and
    // certificate are known only once the base SetUp has run.
    http.emplace(peers.api, QSslCertificate::fromPath(peers.caFile));
    accountApi.emplace(*http);
    clock.emplace(QDateTime::currentDateTime());
    store = std::make_shared<vellora::testing::MemorySecretStore>();
    vault.emplace(store);
    service.emplace(*accountApi, *vault, photos, *clock, identity, google, apple);

    session.accessToken = user.accessToken;
    session.refreshToken = user.refreshToken;
    // 3,000 seconds of validity by the test clock, so no call refreshes the token on account of
    // its age until a test advances the clock.
    session.accessExpiresAtMs = clock->now().toMSecsSinceEpoch() + 3'000'000;
    session.user = {user.accountId, std::nullopt, QStringLiteral("bia@example.com")};
    session.provider = QStringLiteral("google");
    // The session reaches the service by way of the vault, so the current and the stored session
    // both equal the fixture's copy, which expectStillSignedIn relies on.
    await(vault->writeSession(session));
    await(service->restore());
    // Subscribed after the restore, which announces the stored user itself. Listening earlier
    // would leave a value in the vectors and break the checks for empty ones.
    users = service->userChanges().listen([this](const auto& u) { userValues.push_back(u); });
    profiles =
        service->profileChanges().listen([this](const auto& p) { profileValues.push_back(p); });
    // Must stay last: anything SetUp caused to be logged would otherwise be counted by the tests.
    clearLog();
  }

  void clearLog() {
    FakeCloudTest::http->send("DELETE",
                              QUrl(peers.control + "/control/accounts/" + user.accountId + "/log"));
  }

  // Matches the route pattern, such as the one with {id} in it, not the path that was sent. Whole
  // entries are returned so that a test can also read the body.
  QList<QJsonObject> requestsTo(const QString& route) {
    QList<QJsonObject> found;
    for (const QJsonObject& entry : control->log(user.accountId)) {
      if (entry.value("route").toString() == route) found.append(entry);
    }
    return found;
  }

  // Takes the fault by value because it adds the route to it. A fault without a count serves one
  // request: in the expired token test the second list request is answered normally. A count of -1
  // lasts until the faults are cleared.
  void fault(const char* route, QJsonObject fault) {
    fault.insert("route", route);
    control->addFault(user.accountId, fault);
  }

  std::optional<AuthSession> storedSession() { return await(vault->readSession()); }

  // Signed in, stored and unannounced exactly as before the call.
  void expectStillSignedIn() {
    // Compares the whole session, so a token that was merely rotated fails here too. Tests that
    // expect a refresh check only that a session exists.
    EXPECT_EQ(service->currentSession(), session);
    EXPECT_EQ(storedSession(), session);
    EXPECT_TRUE(userValues.empty());
    EXPECT_TRUE(profileValues.empty());
    EXPECT_EQ(photos.clears, 0);
  }

  // Signed out here: nothing current, nothing stored, none on both streams.
  void expectSignedOut() {
    EXPECT_FALSE(service->currentSession());
    EXPECT_FALSE(storedSession());
    // Looks beneath the vault: the entry itself has to be gone, not just read back as no session.
    EXPECT_FALSE(store->entries.contains("tessaran_sync.session"));
    // Exactly one empty value on each stream; a sign-out announced twice fails as well.
    EXPECT_EQ(userValues, (std::vector<std::optional<AccountUser>>{std::nullopt}));
    EXPECT_EQ(profileValues, (std::vector<std::optional<AccountProfile>>{std::nullopt}));
    EXPECT_EQ(photos.clears, 1);
  }

  QJsonObject account;
  SignedIn user;
  AuthSession session;
  std::optional<SyncHttpClient> http;
  std::optional<AccountApi> accountApi;
  std::optional<core::ManualClock> clock;
  std::shared_ptr<vellora::testing::MemorySecretStore> store;
  std::optional<SecureSessionVault> vault;
  vellora::testing::FakePhotoCache photos;
  shell::ClientIdentity identity{QStringLiteral("Test box"), QStringLiteral("host")};
  CountingProvider google{false};
  // Refuses its sign-out, so the deletion test covers both a willing and a failing provider.
  CountingProvider apple{true};
  std::optional<AccountService> service;
  core::Subscription users;
  core::Subscription profiles;
  std::vector<std::optional<AccountUser>> userValues;
  std::vector<std::optional<AccountProfile>> profileValues;
};

TEST_F(AccountDevicesCloudTest, ListsEveryDeviceInTheServersOrder) {
  const QList<AccountDevice> devices = await(service->listDevices());
  // Fatal, because the lines below index into the list.
  ASSERT_EQ(devices.size(), 3);
  // The two devices created with the account come first, in the order of the array in SetUp, and
  // the one that signed in comes last.
  EXPECT_EQ(devices[0].id, kOtherDevice);
  EXPECT_EQ(devices[1].id, kOtherAppDevice);
  EXPECT_EQ(devices[2].id, kThisDevice);

  EXPECT_EQ(devices[0].appId, "vellora");
  EXPECT_EQ(devices[0].platform, "windows");
  EXPECT_EQ(devices[0].name, "Escritório");
  EXPECT_EQ(devices[0].lastSeenAt, QDateTime::fromMSecsSinceEpoch(kOtherLastSeenMs, Qt::UTC));
  // Checked separately because QDateTime equality compares instants: the same moment in local time
  // would pass the line above.
  EXPECT_EQ(devices[0].lastSeenAt.timeSpec(), Qt::UTC);
  // A device of another app is listed too; the list is not narrowed to this app's id.
  EXPECT_EQ(devices[1].appId, "tessaran");
  EXPECT_EQ(devices[2].appId, "vellora");

  EXPECT_FALSE(devices[0].current);
  EXPECT_FALSE(devices[1].current);
  // The session's token was issued to kThisDevice, so that entry alone is marked as current.
  EXPECT_TRUE(devices[2].current);
}

// One entry the service might send; each case below spoils or varies it.
QJsonObject wellFormedDevice() {
  return {{"id", kOtherDevice},
          {"app_id", "vellora"},
          {"platform", "linux"},
          {"name", "Casa"},
          {"app_version", "1.2.0"},
          {"created_at", "2025-12-01T10:00:00Z"},
          {"last_seen_at", "2026-01-02T03:04:05.678Z"},
          {"current", false}};
}

QJsonObject deviceWith(const QString& key, const QJsonValue& value) {
  QJsonObject entry = wellFormedDevice();
  // An undefined value means the entry must lack the key altogether, which is a different case
  // from a key holding null.
  if (value.isUndefined()) {
    entry.remove(key);
  } else {
    entry.insert(key, value);
  }
  return entry;
}

TEST_F(AccountDevicesCloudTest, AnswersAreReadWholeOrRefusedWhole) {
  struct Case {
    const char* name;
    QJsonValue devices;
    // The last entry's last seen time in UTC, or none when the list must fail.
    std::optional<QString> lastSeenUtc;
    // Read only when the list is expected to succeed.
    qsizetype count = 0;
  };
  const QJsonObject fine = wellFormedDevice();
  // QString() in the first case is an engaged optional, so it means success with no time to
  // compare, while std::nullopt means the list must fail. For the offset case, 03:04:05 at +02:00
  // is 01:04:05 in UTC, and the absent fraction reads as .000. In the refused cases the bad entry
  // stands sometimes before and sometimes after a good one, so neither position may yield a
  // partial list.
  const std::vector<Case> cases = {
      {"an empty list", QJsonArray{}, QString(), 0},
      {"a time with an offset and no fraction",
       QJsonArray{fine, deviceWith("last_seen_at", "2026-01-02T03:04:05+02:00")},
       "2026-01-02T01:04:05.000Z", 2},
      {"a time with microseconds",
       QJsonArray{deviceWith("last_seen_at", "2026-01-02T03:04:05.678000Z")},
       "2026-01-02T03:04:05.678Z", 1},
      {"one entry without app_version",
       QJsonArray{fine, deviceWith("app_version", QJsonValue::Undefined)}, std::nullopt},
      {"last_seen_at yesterday", QJsonArray{deviceWith("last_seen_at", "yesterday"), fine},
       std::nullopt},
      {"a time without its zone", QJsonArray{deviceWith("created_at", "2025-12-01T10:00:00")},
       std::nullopt},
      {"current as text", QJsonArray{deviceWith("current", "true")}, std::nullopt},
      {"a number for the name", QJsonArray{deviceWith("name", 7)}, std::nullopt},
      {"an entry that is no object", QJsonArray{fine, "device"}, std::nullopt},
      {"devices an object", QJsonObject{{"0", fine}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the devices field in one answer. Each case makes one list request, which uses its
    // fault up before the next is planted.
    fault(kListRoute, {{"set", QJsonObject{{"devices", c.devices}}}});
    if (c.lastSeenUtc) {
      const QList<AccountDevice> devices = await(service->listDevices());
      ASSERT_EQ(devices.size(), c.count);
      // With an empty list, back() and front() would be undefined behaviour.
      if (c.count > 0) {
        // The varied entry is the last one in each case that succeeds.
        EXPECT_EQ(devices.back().lastSeenAt.toString(Qt::ISODateWithMs), *c.lastSeenUtc);
        EXPECT_EQ(devices.front().lastSeenAt.timeSpec(), Qt::UTC);
      }
    } else {
      try {
        await(service->listDevices());
        // Not fatal, so the remaining cases still run.
        ADD_FAILURE() << "no failure";
      } catch (const SyncNetworkException& e) {
        EXPECT_EQ(e.reason(), "bad_response");
      }
    }
  }
  // An unreadable answer is a failure of that call only: none of the cases above may touch the
  // session, the streams or the photos.
  expectStillSignedIn();
}

TEST_F(AccountDevicesCloudTest, AnExpiredTokenOnTheListIsRefreshedOnceAndAskedAgain) {
  // The first list request gets the 401, one refresh follows, and the second request is answered
  // with all three devices. That gives the counts of 2 and 1 below.
  fault(kListRoute, {{"status", 401}, {"message", "token_expired"}});
  EXPECT_EQ(await(service->listDevices()).size(), 3);
  EXPECT_EQ(requestsTo(kListRoute).size(), 2);
  EXPECT_EQ(requestsTo(kRefreshRoute).size(), 1);
  EXPECT_TRUE(service->currentSession());
}

TEST_F(AccountDevicesCloudTest, SigningAnotherDeviceOutEndsItsSession) {
  // Signs in under an id the account already has, to obtain a refresh token whose fate can be
  // tested afterwards.
  const SignedIn other = signIn(account, kOtherDevice);
  await(service->revokeDevice(kOtherDevice));

  // Sent with the fixture's plain client, so the service under test plays no part in this refresh.
  const auto refreshed = FakeCloudTest::http->json("POST", api("/v1/auth/refresh"),
                                                   {{"refresh_token", other.refreshToken}});
  EXPECT_EQ(refreshed.status, 401);
  EXPECT_EQ(refreshed.json().value("message").toString(), "session_revoked");
  // This device is untouched, and the other one is gone from the list.
  const QList<AccountDevice> devices = await(service->listDevices());
  // Three devices less the revoked one.
  ASSERT_EQ(devices.size(), 2);
  EXPECT_EQ(devices[0].id, kOtherAppDevice);
  EXPECT_EQ(devices[1].id, kThisDevice);
  EXPECT_EQ(service->currentSession(), session);
}

TEST_F(AccountDevicesCloudTest, AnIdFromTheServiceStaysOnePathSegment) {
  struct Case {
    QString id;
    QString rawPath;
  };
  // Slash, question mark and equals sign must travel as %2F, %3F and %3D. Sent raw, the first id
  // would climb out of the devices path and the second would add a segment and a query.
  const std::vector<Case> cases = {
      {"../me", "/v1/me/devices/..%2Fme"},
      {"a/b?x=1", "/v1/me/devices/a%2Fb%3Fx%3D1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    // Emptied for each case so that the size check below means one request for this id.
    clearLog();
    // The fake knows no such device; what matters is where the request went.
    EXPECT_THROW(await(service->revokeDevice(c.id)), SyncApiException);
    const QList<QJsonObject> log = control->log(user.accountId);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].value("route").toString(), kRevokeRoute);
    EXPECT_EQ(log[0].value("raw_path").toString(), c.rawPath);
    // An id's question mark must not begin a query.
    EXPECT_EQ(log[0].value("query").toString(), "");
  }
  expectStillSignedIn();
  EXPECT_FALSE(control->account(user.accountId).value("deleted").toBool());
}

TEST_F(AccountDevicesCloudTest, IdsNamingNoDeviceAreRefusedBeforeAnyRequest) {
  // Expired: a token fetched first would show up as a refresh.
  clock->advanceMs(3'000'000);
  // Escaping cannot help with these. An empty id names no segment, and dots stay dots: once a path
  // is normalised, /v1/me/devices/.. becomes /v1/me/, the route that deletes the account.
  for (const QString& id : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
    SCOPED_TRACE(id.toStdString());
    EXPECT_THROW(await(service->revokeDevice(id)), std::invalid_argument);
  }
  // The whole log is checked, not one route, so a refresh ahead of the id check would fail here.
  EXPECT_TRUE(control->log(user.accountId).isEmpty());
  EXPECT_TRUE(userValues.empty());
}

TEST_F(AccountDevicesCloudTest, DeletingTheAccountClearsEverythingHere) {
  const QString jobId = await(service->deleteAccount(QStringLiteral("bia@example.com")));
  EXPECT_TRUE(jobId.startsWith("job_")) << jobId.toStdString();

  const QList<QJsonObject> deletes = requestsTo(kDeleteRoute);
  ASSERT_EQ(deletes.size(), 1);
  // The log keeps the body as text; parsing it makes the comparison independent of spacing.
  EXPECT_EQ(QJsonDocument::fromJson(deletes[0].value("body").toString().toUtf8()).object(),
            (QJsonObject{{"confirm", "bia@example.com"}}));

  expectSignedOut();
  EXPECT_EQ(google.signOuts, 1);
  EXPECT_EQ(apple.signOuts, 1);  // its refusal did not stop the deletion
  EXPECT_TRUE(control->account(user.accountId).value("deleted").toBool());
  // Uses the old access token directly, to show that the cloud itself no longer takes it although
  // its validity has not run out by the test clock.
  const auto refused = FakeCloudTest::http->bearer("GET", api("/v1/me/devices"), user.accessToken);
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.json().value("message").toString(), "session_revoked");
}

TEST_F(AccountDevicesCloudTest, AFailedDeletionChangesNothingHere) {
  struct Case {
    const char* name;
    QJsonObject fault;  // on the DELETE; empty for none
    QString confirmation;
    // The network failure's reason, or none for the service's error answer.
    std::optional<QString> networkReason;
  };
  const std::vector<Case> cases = {
      {"the service out of reach",
       {{"action", "drop"}, {"count", -1}},
       "bia@example.com",
       "socket"},
      {"a refused confirmation", {}, "someone@example.com", std::nullopt},
      {"a job_id that is no text",
       {{"status", 202}, {"json", QJsonObject{{"job_id", 12}}}},
       "bia@example.com",
       "bad_response"},
      // Last: the fake does delete the account here, only its answer lacks the job.
      {"an answer without job_id",
       {{"remove", QJsonArray{"job_id"}}},
       "bia@example.com",
       "bad_response"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case drops requests without limit; left in place, that fault would swallow the
    // refused confirmation that follows.
    control->clearFaults(user.accountId);
    if (!c.fault.isEmpty()) fault(kDeleteRoute, c.fault);
    try {
      await(service->deleteAccount(c.confirmation));
      ADD_FAILURE() << "no failure";
    } catch (const SyncNetworkException& e) {
      EXPECT_EQ(std::optional<QString>(e.reason()), c.networkReason);
    } catch (const SyncApiException& e) {
      // Only the refused confirmation may arrive as a service error; a case that names a network
      // reason fails here.
      EXPECT_FALSE(c.networkReason);
      EXPECT_EQ(e.message(), "confirmation_mismatch");
    }
    // Holds even for the last case, where the cloud has deleted the account: without a readable
    // job id the call counts as failed, and nothing is cleared here.
    expectStillSignedIn();
    EXPECT_EQ(google.signOuts + apple.signOuts, 0);
  }
}

TEST_F(AccountDevicesCloudTest, ARejectedSessionOnDeletionSignsOut) {
  // Ends the session on the cloud's side only; the service still believes its token is good and
  // sends it.
  control->post(user.accountId, "revoke");
  try {
    await(service->deleteAccount(QStringLiteral("bia@example.com")));
    FAIL() << "no failure";
  } catch (const SyncSessionLostException& e) {
    EXPECT_EQ(e.reason(), "session_revoked");
  }
  expectSignedOut();
  EXPECT_FALSE(control->account(user.accountId).value("deleted").toBool());
  // A revoked session is not worth a refresh; only a token_expired answer leads to one.
  EXPECT_EQ(requestsTo(kRefreshRoute).size(), 0);

  // Signed out now: a deletion fails before any request.
  EXPECT_THROW(await(service->deleteAccount(QStringLiteral("bia@example.com"))),
               SyncSignedOutException);
  // Still the one from the first attempt, so the second call sent nothing.
  EXPECT_EQ(requestsTo(kDeleteRoute).size(), 1);
}

}  // namespace
