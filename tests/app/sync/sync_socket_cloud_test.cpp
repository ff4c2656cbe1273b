// The realtime socket against the fake cloud's websocket, with the ping and reconnect timers
// driven by hand: what reaches the engine's callbacks, the back-off over refused handshakes and
// drops, a stop that overtakes a connect, and a session the service no longer accepts.

#include "app/cloud/account/account_api.h"
#include "app/cloud/account/account_service.h"
#include "app/cloud/account/authorized_caller.h"
#include "app/cloud/session/secure_session_vault.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/sync/sync_socket.h"
#include "tests/app/cloud/account/fake_photo_cache.h"
#include "tests/app/cloud/session/memory_secret_store.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QSslCertificate>

#include <optional>

using namespace vellora;
using namespace vellora::sync;
using vellora::testing::await;
using vellora::testing::spinUntil;

namespace {

// Joins a real socket, caller and account service to the fake cloud, and records what the
// callbacks report in `heard` and `realtime`. Network events arrive by themselves and are waited
// for with `spinUntil`, while pings and reconnects happen only when a test moves `timers`.
class SyncSocketCloudTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    if (HasFatalFailure()) return;
    const QJsonObject account = control->createAccount();
    user = signIn(account);
    httpClient.emplace(peers.api, QSslCertificate::fromPath(peers.caFile));
    api.emplace(*httpClient);
    vault.emplace(std::make_shared<vellora::testing::MemorySecretStore>());
    service.emplace(*api, *vault, photos, accountClock, identity, google, apple);
    // Websocket connections get the fake cloud's CA file separately from the HTTP client above.
    sockets.emplace(QSslCertificate::fromPath(peers.caFile));
    caller.emplace(*httpClient, *service, *sockets);

    cloud::AuthSession session;
    session.accessToken = user.accessToken;
    session.refreshToken = user.refreshToken;
    // Ten minutes ahead by `accountClock`, so a connect uses the token as it is until a test moves
    // that clock past it.
    session.accessExpiresAtMs = accountClock.now().toMSecsSinceEpoch() + 600'000;
    session.user = {user.accountId, QStringLiteral("Ana"), QStringLiteral("ana@example.com")};
    session.provider = QStringLiteral("google");
    await(vault->writeSession(session));
    // The service has to hold the session before a socket starts, as the caller takes its token
    // from there.
    await(service->restore());

    SyncSocketCallbacks callbacks;
    // Each callback adds one line to a shared list, so the tests check the order of the messages
    // as well as their content.
    callbacks.onHello = [this](const HelloMessage& m) {
      heard << "hello " + QString::number(m.seq);
    };
    callbacks.onChanged = [this](const ChangedMessage& m) {
      heard << "changed " + QString::number(m.seq);
    };
    callbacks.onMediaChanged = [this](qint64 seq) { heard << "media " + QString::number(seq); };
    callbacks.onConnectedChanged = [this](bool live) { realtime = live; };
    socket.emplace(*caller, timers, callbacks);
  }

  void TearDown() override {
    // SetUp may have returned before the socket was made. When there is one, its stop has to
    // finish while the fake cloud is still up, so this comes before the base TearDown.
    if (socket) await(socket->stop());
    FakeCloudTest::TearDown();
  }

  QJsonArray openSockets() {
    // Asks the service which sockets it holds open, since the client can consider a connection
    // closed before the service does.
    return http
        ->send("GET", QUrl(peers.control + "/control/accounts/" + user.accountId + "/sockets"))
        .json()
        .value("sockets")
        .toArray();
  }
  void sendFrames(const QJsonArray& frames) {
    // The device id aims the frames at this test's own socket.
    control->post(user.accountId, "sockets/frames",
                  {{"frames", frames}, {"device_id", user.deviceId}});
  }
  // Started and greeted.
  bool live() {
    socket->start();
    // Comparing with `true` also waits through the unset state, because an empty optional is not
    // equal to either value.
    const bool greeted = spinUntil([this] { return realtime == true; }, 20000);
    if (!greeted) {
      ADD_FAILURE() << "connected " << socket->isConnected() << " connecting "
                    << socket->isConnecting() << " enabled " << socket->isEnabled() << " heard "
                    << heard.join(", ").toStdString() << " open " << openSockets().size();
    }
    return greeted;
  }
  // The attempt in flight has ended with a reconnect waiting.
  bool waitingToReconnect() {
    // Both conditions are needed: an attempt that has ended may have succeeded or been given up,
    // and only a pending reconnect shows that another will follow.
    return spinUntil([this] { return !socket->isConnecting() && socket->reconnectPending(); },
                     20000);
  }
  int wsRequests() {
    int count = 0;
    for (const QJsonObject& entry : control->log(user.accountId)) {
      // Handshakes the service refused are counted too, since they are logged under the same
      // route.
      if (entry.value("route").toString() == "GET /v1/sync/vellora/ws") ++count;
    }
    return count;
  }

  SignedIn user;
  // Two clocks are kept apart: this one decides whether the access token has expired, `timerClock`
  // drives pings and reconnects. Moving one leaves the other alone, so a long back-off does not
  // also make the token stale.
  core::ManualClock accountClock{QDateTime::currentDateTime()};
  core::ManualClock timerClock;
  kit::ManualTimerScheduler timers{timerClock};
  std::optional<cloud::SyncHttpClient> httpClient;
  std::optional<cloud::AccountApi> api;
  std::optional<cloud::SecureSessionVault> vault;
  vellora::testing::FakePhotoCache photos;
  shell::ClientIdentity identity{QStringLiteral("Test box"), QStringLiteral("host")};
  cloud::AppleAuthProvider google;
  cloud::AppleAuthProvider apple;
  std::optional<cloud::AccountService> service;
  std::optional<cloud::SyncSocketConnector> sockets;
  std::optional<cloud::AuthorizedCaller> caller;
  std::optional<SyncSocket> socket;
  QStringList heard;
  // Empty until the first report, which lets a test tell a socket that never went live from one
  // that went live and dropped.
  std::optional<bool> realtime;
};

TEST(SyncSocketUriTest, TheApiBaseGivesTheSocketSchemeAndPath) {
  const cloud::SyncHttpClient secure(QStringLiteral("https://api.example.com:8443/api"));
  // `https` turns into `wss`, and the port and the `/api` prefix are both kept in front of the
  // socket path.
  EXPECT_EQ(syncSocketUri(secure, kSyncSocketPath.toString()).toString(),
            "wss://api.example.com:8443/api/v1/sync/vellora/ws");
  const cloud::SyncHttpClient plain(QStringLiteral("http://127.0.0.1:9000"));
  EXPECT_EQ(syncSocketUri(plain, kSyncSocketPath.toString()).toString(),
            "ws://127.0.0.1:9000/v1/sync/vellora/ws");
}

TEST(SyncSocketMessageTest, OnlyWellFormedAnnouncementsCount) {
  struct Case {
    QString text;
    std::optional<SocketMessage> message;
  };
  // `seq` must be a whole number and `server_time` must be there, or the message is dropped.
  // `max_schema_version` is more lenient: missing or of the wrong type, it reads as 0 and the
  // hello still counts.
  const std::vector<Case> cases = {
      {R"({"type":"hello","seq":4,"server_time":1,"max_schema_version":2})", HelloMessage{4, 2}},
      {R"({"type":"hello","seq":4,"server_time":1})", HelloMessage{4, 0}},
      {R"({"type":"hello","seq":4,"server_time":1,"max_schema_version":"2"})", HelloMessage{4, 0}},
      {R"({"type":"changed","seq":5,"server_time":1})", ChangedMessage{5}},
      {R"({"type":"media_changed","seq":6,"server_time":1})", MediaChangedMessage{6}},
      {R"({"type":"changed","seq":5})", std::nullopt},
      {R"({"type":"changed","seq":"5","server_time":1})", std::nullopt},
      {R"({"type":"changed","seq":5.5,"server_time":1})", std::nullopt},
      {R"({"type":"gone","seq":5,"server_time":1})", std::nullopt},
      {R"([{"type":"changed","seq":5,"server_time":1}])", std::nullopt},
      {"pong", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseSocketMessage(c.text), c.message) << c.text.toStdString();
  }
}

TEST_F(SyncSocketCloudTest, AnnouncementsReachTheCallbacksAndEverythingElseIsDropped) {
  ASSERT_TRUE(live());
  // A new account has no changes yet, so its greeting carries sequence number 0.
  EXPECT_EQ(heard, QStringList{"hello 0"});

  // The token went as the one Authorization header, never in the address.
  const QList<QJsonObject> log = control->log(user.accountId);
  const auto ws = std::find_if(log.begin(), log.end(), [](const QJsonObject& entry) {
    return entry.value("route").toString() == "GET /v1/sync/vellora/ws";
  });
  ASSERT_NE(ws, log.end());
  EXPECT_EQ(ws->value("headers").toObject().value("authorization").toString(), "Bearer ***");
  EXPECT_TRUE(ws->value("query").toString().isEmpty());

  // The first four frames must be dropped: plain text, a binary frame, text that is not JSON and
  // an announcement without `server_time`. The two valid ones come last on purpose, as frames
  // arrive in order: once `media 8` is heard, the four before it have been dealt with.
  sendFrames(
      {QJsonObject{{"text", "pong"}},
       QJsonObject{{"binary", QString::fromLatin1(QByteArray("{\"type\"").toBase64())}},
       QJsonObject{{"text", "not json"}},
       QJsonObject{{"json", QJsonObject{{"type", "changed"}, {"seq", 5}}}},
       QJsonObject{{"json", QJsonObject{{"type", "changed"}, {"seq", 7}, {"server_time", 1}}}},
       QJsonObject{
           {"json", QJsonObject{{"type", "media_changed"}, {"seq", 8}, {"server_time", 1}}}}});
  ASSERT_TRUE(spinUntil([this] { return heard.size() == 3; }, 20000));
  EXPECT_EQ(heard, (QStringList{"hello 0", "changed 7", "media 8"}));

  // Far above what the service ever sends: the connection ends, nothing is handed on.
  sendFrames({QJsonObject{{"text", QString(1024 * 1024, u'x')}}});
  ASSERT_TRUE(spinUntil([this] { return realtime == false; }, 20000));
  // Still the three messages from before, so the oversized text was not passed on.
  EXPECT_EQ(heard.size(), 3);
  EXPECT_TRUE(socket->reconnectPending());
  // The first wait after a lost connection is two seconds, and it is the earliest timer left.
  EXPECT_EQ(timers.msUntilNext(), 2000);
}

TEST_F(SyncSocketCloudTest, ThePingGoesEveryThirtySeconds) {
  ASSERT_TRUE(live());
  const auto pings = [this] {
    const QJsonArray open = openSockets();
    // A missing socket gives -1, so a lost connection cannot pass for one with no pings yet.
    return open.isEmpty() ? -1 : open.first().toObject().value("pings").toInt();
  };
  EXPECT_EQ(pings(), 0);
  // One millisecond short of the interval; the single millisecond after it completes the 30,000
  // and sends the first ping.
  timers.advanceMs(29'999);
  EXPECT_EQ(pings(), 0);
  timers.advanceMs(1);
  EXPECT_TRUE(spinUntil([&] { return pings() == 1; }, 20000));
  // A second full interval shows that the ping repeats instead of firing once.
  timers.advanceMs(30'000);
  EXPECT_TRUE(spinUntil([&] { return pings() == 2; }, 20000));
  EXPECT_EQ(heard, QStringList{"hello 0"});
}

TEST_F(SyncSocketCloudTest, DropsAndRefusalsBackOffAndAHelloStartsOver) {
  ASSERT_TRUE(live());
  control->post(user.accountId, "sockets/drop");
  ASSERT_TRUE(spinUntil([this] { return realtime == false; }, 20000));
  ASSERT_TRUE(waitingToReconnect());
  EXPECT_EQ(timers.msUntilNext(), 2000);

  // Six refused handshakes in a row: 2 s was already waited once, then 4, 8, 16, 32, 60, 60.
  control->addFault(user.accountId,
                    {{"route", "GET /v1/sync/vellora/ws"}, {"status", 503}, {"count", 6}});
  QList<qint64> delays;
  for (int attempt = 0; attempt < 6; ++attempt) {
    // Moves the clock by exactly the time left, so the waiting reconnect fires and no later timer
    // does.
    timers.advanceMs(timers.msUntilNext());
    // The next delay can be read only once this attempt has been refused and its own reconnect is
    // set.
    ASSERT_TRUE(waitingToReconnect()) << attempt;
    delays << timers.msUntilNext();
  }
  // The delay doubles up to a ceiling: 64,000 would follow 32,000, but it is held at 60,000 from
  // then on.
  EXPECT_EQ(delays, (QList<qint64>{4000, 8000, 16000, 32000, 60000, 60000}));
  // Refused handshakes never switch the socket off, unlike the rejected session in the last test.
  EXPECT_TRUE(socket->isEnabled());

  // The next attempt gets through; the hello resets the back-off.
  timers.advanceMs(timers.msUntilNext());
  ASSERT_TRUE(spinUntil([this] { return realtime == true; }, 20000));
  EXPECT_EQ(socket->backoffMs(), 0);
  control->post(user.accountId, "sockets/drop");
  ASSERT_TRUE(spinUntil([this] { return realtime == false; }, 20000));
  ASSERT_TRUE(waitingToReconnect());
  // Without the reset this drop would wait 60,000 again.
  EXPECT_EQ(timers.msUntilNext(), 2000);
  // One first connect, six refusals and the one that got through; the last reconnect is still
  // waiting on its timer.
  EXPECT_EQ(wsRequests(), 8);
}

TEST_F(SyncSocketCloudTest, AStopDuringAConnectClosesTheNewConnection) {
  socket->start();
  // `start()` marks the attempt as running before it returns, so the stop below is sure to come
  // while the connect is in flight.
  ASSERT_TRUE(socket->isConnecting());
  await(socket->stop());
  // The stop does not wait for the attempt to end, so its end is awaited here before the state is
  // checked.
  ASSERT_TRUE(spinUntil([this] { return !socket->isConnecting(); }, 20000));
  EXPECT_FALSE(socket->isConnected());
  EXPECT_EQ(timers.pendingCount(), 0);  // no ping, no reconnect
  // The handshake may have completed on the service's side, so its list is polled until the
  // connection is gone there too.
  EXPECT_TRUE(spinUntil([this] { return openSockets().isEmpty(); }, 20000));
  // Neither true nor false was reported: a connection closed this way was never announced as live.
  EXPECT_EQ(realtime, std::nullopt);
  EXPECT_TRUE(heard.isEmpty());
}

TEST_F(SyncSocketCloudTest, AStartAfterAStopThatOvertookAConnectStillConnects) {
  socket->start();
  ASSERT_TRUE(socket->isConnecting());
  await(socket->stop());
  // This start finds the overtaken attempt still running and leaves it to connect again.
  socket->start();
  ASSERT_TRUE(spinUntil([this] { return realtime == true; }, 20000));
  EXPECT_EQ(heard, QStringList{"hello 0"});
  // Exactly one: the connection of the overtaken attempt must not stay open beside the new one.
  EXPECT_TRUE(spinUntil([this] { return openSockets().size() == 1; }, 20000));
}

TEST_F(SyncSocketCloudTest, ARejectedSessionDisablesTheSocketUntilTheNextStart) {
  // The token is stale by this device's clock and the service refuses the refresh.
  control->post(user.accountId, "revoke");
  // An hour goes past the ten minutes the token had left, so the caller has to refresh before it
  // can open the socket.
  accountClock.advanceMs(3'600'000);
  socket->start();
  ASSERT_TRUE(spinUntil([this] { return !socket->isConnecting(); }, 20000));
  // A refused refresh is final, unlike a 503 on the handshake: no reconnect is set, since trying
  // again with the same session could not succeed.
  EXPECT_FALSE(socket->isEnabled());
  EXPECT_FALSE(socket->reconnectPending());
  // Asking for a reconnect does not revive a disabled socket; that takes a new `start()`.
  socket->reconnectNow();
  EXPECT_FALSE(socket->isConnecting());
  EXPECT_EQ(timers.pendingCount(), 0);
  // The attempt ended at the refresh, so no handshake ever reached the service.
  EXPECT_EQ(wsRequests(), 0);
  EXPECT_FALSE(service->currentSession());
}

}  // namespace
