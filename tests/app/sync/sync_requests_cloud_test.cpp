// The sync requests against the fake cloud service: what reaches it, by its request log.

#include "app/sync/sync_requests.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonDocument>
#include <QSslCertificate>

using namespace vellora;
using namespace vellora::sync;
using vellora::testing::await;

namespace {

// Sends the requests with a plain client and passes the access token by hand, so no account
// service or refresh takes part and the log shows just what each call sent.
class SyncRequestsCloudTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    if (HasFatalFailure()) return;
    user = signIn(control->createAccount());
    client.emplace(peers.api, QSslCertificate::fromPath(peers.caFile));
  }
  // "METHOD path?query" of each logged sync request.
  QStringList syncRequests() {
    QStringList out;
    for (const QJsonObject& entry : control->log(user.accountId)) {
      const QString path = entry.value("path").toString();
      if (!path.startsWith("/v1/sync/")) continue;
      // The question mark is added even when the query is empty, which is why the push is expected
      // as `push?`.
      out << entry.value("method").toString() + u' ' + path + u'?' +
                 entry.value("query").toString();
    }
    return out;
  }

  SignedIn user;
  std::optional<cloud::SyncHttpClient> client;
};

TEST_F(SyncRequestsCloudTest, RecordsTravelInTheWireFormAndBack) {
  const QString hlc = QStringLiteral("%1-0000-%2")
                          .arg(QDateTime::currentMSecsSinceEpoch(), 13, 10, QLatin1Char('0'))
                          .arg(user.deviceId);
  // Index 0 is a setting the service accepts, index 1 a deletion in an entity it does not, so one
  // push covers both outcomes.
  const PushRequest request{
      QString(32, u'7'),
      0,
      {{"settings", "theme", hlc, false, 1, kit::JsonObject{{"v", "dark"}, {"a", 1}}},
       {"albums", "x", hlc, true, 1, {}}}};
  const PushResult pushed = await(sendSyncPush(*client, "vellora", request, user.accessToken));
  // Rejections are positions in the pushed list, counted from zero; the accepted change beside it
  // is still stored, as the pull below shows.
  EXPECT_EQ(pushed.rejected, std::vector<qint64>{1});  // an entity the service does not know
  EXPECT_FALSE(pushed.replayed);

  const PullPage pulled = await(sendSyncPull(*client, "vellora", 0, user.accessToken));
  ASSERT_EQ(pulled.changes.size(), 1u);
  EXPECT_EQ(pulled.changes[0].change, request.changes[0]);
  EXPECT_EQ(pulled.changes[0].deviceId, user.deviceId);
  // A pull from 0 ends exactly where the push said its changes ended, so the two numbers are on
  // one scale.
  EXPECT_EQ(pulled.nextCursor, pushed.acceptedUntilSeq);

  // The records pushed for vellora must not show up under another app of the same account.
  const SnapshotPage first =
      await(sendSyncSnapshot(*client, "tessaran", std::nullopt, user.accessToken));
  EXPECT_TRUE(first.state.empty());
  // The answer is not looked at; the call is made for its `after` parameter, checked in the log
  // below.
  await(sendSyncSnapshot(*client, "vellora", QStringLiteral("settings:a"), user.accessToken));

  EXPECT_EQ(
      syncRequests(),
      (QStringList{"POST /v1/sync/vellora/push?", "GET /v1/sync/vellora/pull?since=0&limit=500",
                   "GET /v1/sync/tessaran/snapshot?limit=500",
                   "GET /v1/sync/vellora/snapshot?after=settings:a&limit=500"}));
  QJsonObject push;
  for (const QJsonObject& entry : control->log(user.accountId)) {
    if (entry.value("path").toString().endsWith("/push")) push = entry;
  }
  const QJsonObject headers = push.value("headers").toObject();
  // The header's name may be logged in either case, so the capitalised form is the fallback.
  const QString authorization =
      headers.value("authorization").toString(headers.value("Authorization").toString());
  // The log masks the token, so this proves that a bearer header was sent but not which token it
  // held.
  EXPECT_EQ(authorization, "Bearer ***") << QJsonDocument(push).toJson().toStdString();
}

}  // namespace
