/*
 * Drives the sync service of the fake cloud over HTTP and WebSocket and checks its answers. Tests
 * create accounts, sign devices in, push batches of stamped records and read them back by pull or
 * snapshot. Sequence numbers, counted from 1 for each account and app, tie the parts together:
 * pushes hand them out, pulls use them as cursors, and sockets announce them. Control requests
 * move the clock, raise the floor, add faults or write to sockets, so rare states need no waiting.
 * Socket tests must read the greeting before they look for later messages.
 */
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "tests/tools/fakecloud/fake_cloud_fixture.h"
#include "tests/tools/fakecloud/sync_socket_client.h"

namespace vellora::testing {
namespace {

// Device ids of 32 characters, used at sign-in and expected back as the device_id of records and
// sockets.
constexpr char kMac[] = "11111111111111111111111111111111";
constexpr char kPhone[] = "22222222222222222222222222222222";

class SyncRoutesTest : public FakeCloudTest {
 protected:
  // A stamp of the account's clock (or shifted from it), in the clock's text form.
  static QString hlc(qint64 shiftMs = 0, int counter = 0) {
    // Thirteen decimal digits, four hex digits, then the device id: counter 10 becomes "000a".
    // Zero padding keeps the widths fixed, so comparing two stamps as text also orders them by
    // time and then by counter. The device part stays kMac even when the phone pushes.
    return QStringLiteral("%1-%2-%3")
        .arg(QDateTime::currentMSecsSinceEpoch() + shiftMs, 13, 10, QLatin1Char('0'))
        .arg(counter, 4, 16, QLatin1Char('0'))
        .arg(QString(kMac));
  }

  // A valid record at schema version 1 whose payload key repeats the uid. Tests that need a faulty
  // or unusual record overwrite single fields of the result.
  static QJsonObject setting(const QString& uid, const QString& value, const QString& stamp) {
    return {{"entity", "settings"}, {"uid", uid},
            {"hlc", stamp},         {"deleted", false},
            {"schema_version", 1},  {"payload", QJsonObject{{"key", uid}, {"value", value}}}};
  }

  // The cursor is written even when it is 0, because the service refuses a batch without one.
  static QJsonObject batch(const QString& id, const QJsonArray& changes, qint64 cursor = 0) {
    return {{"batch_id", id}, {"cursor", cursor}, {"changes", changes}};
  }

  // The body names no account or device; the access token is what tells the service who is
  // pushing.
  HttpResult push(const SignedIn& who, const QJsonObject& body,
                  const QString& app = QStringLiteral("vellora")) {
    return http->json("POST", api("/v1/sync/" + app + "/push"), body, who.accessToken);
  }

  HttpResult get(const SignedIn& who, const QString& path, const QUrlQuery& query) {
    QUrl url = api(path);
    url.setQuery(query);
    return http->bearer("GET", url, who.accessToken);
  }

  HttpResult pull(const SignedIn& who, qint64 since, int limit = 500,
                  const QString& app = QStringLiteral("vellora")) {
    return get(who, "/v1/sync/" + app + "/pull",
               QUrlQuery{{"since", QString::number(since)}, {"limit", QString::number(limit)}});
  }

  // Control requests go to their own base address and carry no bearer token.
  QJsonObject controlJson(const QByteArray& method, const QString& path,
                          const QJsonObject& body = {}) {
    return http->json(method, QUrl(peers.control + path), body).json();
  }

  // Repeats one character 32 times, which gives a well-formed batch id that is easy to tell apart:
  // 'a' gives "aaaa...".
  static QString id(char fill) { return QString(32, QLatin1Char(fill)); }
};

TEST_F(SyncRoutesTest, PushedRecordsComeBackThroughAnotherDevicesPull) {
  const QJsonObject account = control->createAccount();
  const SignedIn mac = signIn(account, kMac);
  const SignedIn phone = signIn(account, kPhone);

  // The second stamp has counter 1, so it sorts after the first even when both are made in the
  // same millisecond.
  const HttpResult pushed =
      push(mac, batch(id('a'), {setting("u1", "dark", hlc()), setting("u2", "24h", hlc(0, 1))}));
  ASSERT_EQ(pushed.status, 200) << pushed.body.toStdString();
  const QJsonObject result = pushed.json();
  // Two records in a fresh history take numbers 1 and 2, and the answer gives both ends of that
  // range.
  EXPECT_EQ(result.value("first_seq").toInteger(), 1);
  EXPECT_EQ(result.value("accepted_until_seq").toInteger(), 2);
  EXPECT_EQ(result.value("rejected").toArray(), QJsonArray());
  EXPECT_EQ(result.value("max_schema_version").toInteger(), 1);
  // Compared as a JSON value because toBool() would also give false for an absent field.
  EXPECT_EQ(result.value("replayed"), QJsonValue(false));
  EXPECT_TRUE(result.value("server_time").isDouble());

  const QJsonObject page = pull(phone, 0).json();
  const QJsonArray changes = page.value("changes").toArray();
  ASSERT_EQ(changes.size(), 2) << QJsonDocument(page).toJson().toStdString();
  const QJsonObject first = changes[0].toObject();
  EXPECT_EQ(first.value("seq").toInteger(), 1);
  // The phone is pulling, so this has to be the device that pushed and not the one that asks.
  EXPECT_EQ(first.value("device_id").toString(), kMac);
  EXPECT_EQ(first.value("uid").toString(), "u1");
  EXPECT_EQ(first.value("payload").toObject().value("value").toString(), "dark");
  EXPECT_EQ(first.value("schema_version").toInteger(), 1);
  // The cursor is the number of the last record on the page, ready to be passed as the next
  // "since".
  EXPECT_EQ(page.value("next_cursor").toInteger(), 2);
  EXPECT_EQ(page.value("has_more"), QJsonValue(false));
  EXPECT_EQ(page.value("max_schema_version").toInteger(), 1);

  // Paged: one per page, then nothing after the end.
  const QJsonObject firstPage = pull(phone, 0, 1).json();
  EXPECT_EQ(firstPage.value("changes").toArray().size(), 1);
  EXPECT_EQ(firstPage.value("next_cursor").toInteger(), 1);
  EXPECT_EQ(firstPage.value("has_more"), QJsonValue(true));
  // "since" is exclusive: asking from 2 skips record 2. The empty page hands the same cursor back,
  // so a client that polls at the end keeps its place.
  const QJsonObject end = pull(phone, 2).json();
  EXPECT_TRUE(end.value("changes").toArray().isEmpty());
  EXPECT_EQ(end.value("next_cursor").toInteger(), 2);

  // The settings family keeps its own history.
  EXPECT_TRUE(pull(phone, 0, 500, "tessaran").json().value("changes").toArray().isEmpty());
  // An app name the service does not know gets an error, where a known app without records gets an
  // empty page.
  EXPECT_EQ(pull(phone, 0, 500, "other").json().value("message").toString(), "app_unknown");
}

TEST_F(SyncRoutesTest, ARepeatedBatchIsReplayedAndAReusedIdRefused) {
  const SignedIn mac = signIn(control->createAccount(), kMac);
  // Kept in a variable so that the second push sends the same content. Building it again would
  // take a new clock reading and could change the stamp.
  const QJsonObject first = batch(id('b'), {setting("u1", "dark", hlc())});
  ASSERT_EQ(push(mac, first).status, 200);

  const HttpResult again = push(mac, first);
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(again.json().value("replayed"), QJsonValue(true));
  // A replay reports the numbers given out the first time, so a client that lost the first answer
  // still learns them.
  EXPECT_EQ(again.json().value("first_seq").toInteger(), 1);
  EXPECT_EQ(again.json().value("accepted_until_seq").toInteger(), 1);
  EXPECT_EQ(pull(mac, 0).json().value("changes").toArray().size(), 1);

  // Same id but another value, so this cannot pass as a retry. The pull below shows that the
  // refused record was not stored.
  const HttpResult reused = push(mac, batch(id('b'), {setting("u1", "light", hlc())}));
  EXPECT_EQ(reused.status, 409);
  EXPECT_EQ(reused.json().value("message").toString(), "batch_id_reused");
  EXPECT_EQ(pull(mac, 0).json().value("changes").toArray().size(), 1);
}

TEST_F(SyncRoutesTest, AStampAheadOfTheServerClockIsRefusedWithServerTime) {
  const SignedIn mac = signIn(control->createAccount(), kMac);
  // The account's server clock runs an hour behind this machine's.
  control->post(mac.accountId, "clock", {{"offset_ms", -3600 * 1000}});
  // Taken before the request to bound the answer from both sides: the server's time is at least
  // this reading less one hour, and stays below the reading itself as long as the request takes
  // under an hour.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  const HttpResult ahead = push(mac, batch(id('c'), {setting("u1", "dark", hlc())}));
  EXPECT_EQ(ahead.status, 400);
  EXPECT_EQ(ahead.json().value("message").toString(), "hlc_in_future");
  const qint64 serverTime = ahead.json().value("server_time").toInteger();
  EXPECT_GE(serverTime, before - 3600 * 1000);
  EXPECT_LT(serverTime, before);

  // The pusher re-stamps and sends the same batch id again: not a reused id.
  const HttpResult restamped =
      push(mac, batch(id('c'), {setting("u1", "dark", hlc(-3600 * 1000))}));
  EXPECT_EQ(restamped.status, 200) << restamped.body.toStdString();
  // Not a replay: the refused push left no record of its batch id.
  EXPECT_EQ(restamped.json().value("replayed"), QJsonValue(false));
}

TEST_F(SyncRoutesTest, BadRecordsAreNamedByIndexAndUnknownEntitiesRejected) {
  const SignedIn mac = signIn(control->createAccount(), kMac);
  // Three parts, but far shorter than the fixed widths that hlc() writes.
  QJsonObject badStamp = setting("u2", "x", "1-0-1");
  QJsonObject noPayload = setting("u2", "x", hlc());
  // The field stays in the record with a JSON null, which counts as no payload for a record that
  // is not deleted.
  noPayload["payload"] = QJsonValue();
  // The value alone is 70,000 characters, enough to pass the size limit for one payload.
  QJsonObject big = setting("u2", QString(70000, QLatin1Char('x')), hlc());
  struct Case {
    QJsonObject body;
    int status;
    const char* message;
    int index;  // -1: none
  };
  const QJsonObject ok = setting("u1", "dark", hlc());
  // Four of the cases share one batch id, which works only because a refused batch does not claim
  // it; otherwise later ones would answer 409. In the first two the good record comes first, so
  // the expected index 1 is the zero-based place of the bad one.
  const Case cases[] = {
      {batch(id('d'), {ok, badStamp}), 400, "invalid_change", 1},
      {batch(id('d'), {ok, noPayload}), 400, "invalid_change", 1},
      {batch(id('d'), {big}), 413, "payload_too_large", 0},
      {batch("../x", {ok}), 400, "invalid_request", -1},
      {QJsonObject{{"batch_id", id('d')}, {"changes", QJsonArray{ok}}}, 400, "invalid_request", -1},
  };
  for (const Case& c : cases) {
    const HttpResult result = push(mac, c.body);
    EXPECT_EQ(result.status, c.status) << result.body.toStdString();
    EXPECT_EQ(result.json().value("message").toString(), c.message);
    if (c.index >= 0) {
      // The default of -1 matters for the oversized record: with 0 as the default, a missing index
      // would pass for its expected index 0.
      EXPECT_EQ(result.json().value("index").toInteger(-1), c.index);
    }
  }
  // Refusal covers the whole batch: the valid record that stood before a bad one was not stored
  // either.
  EXPECT_TRUE(pull(mac, 0).json().value("changes").toArray().isEmpty());

  // A deleted record needs no payload; an entity the service does not know is turned away.
  QJsonObject tombstone = setting("u3", "", hlc());
  tombstone["deleted"] = true;
  tombstone["payload"] = QJsonValue();
  QJsonObject album = setting("a1", "x", hlc());
  album["entity"] = "albums";
  // The unknown entity sits in the middle to show that it neither fails the batch nor uses up a
  // number. The tombstone gets 1, the album none, and the last record gets 2.
  const HttpResult mixed = push(mac, batch(id('e'), {tombstone, album, ok}));
  ASSERT_EQ(mixed.status, 200) << mixed.body.toStdString();
  const QJsonArray rejected = mixed.json().value("rejected").toArray();
  ASSERT_EQ(rejected.size(), 1);
  EXPECT_EQ(rejected[0].toObject().value("index").toInteger(), 1);
  EXPECT_EQ(mixed.json().value("first_seq").toInteger(), 1);
  EXPECT_EQ(mixed.json().value("accepted_until_seq").toInteger(), 2);
}

TEST_F(SyncRoutesTest, APullBelowTheKeptFloorIsGone) {
  const SignedIn mac = signIn(control->createAccount(), kMac);
  // Three pushes for the same uid under the ids of 'a', 'b' and 'c' give records 1 to 3. The
  // rising counter keeps their stamps in order within one millisecond.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(push(mac, batch(id('a' + i), {setting("u1", QString::number(i), hlc(0, i))})).status,
              200);
  }
  // Raises the floor without touching the newest number, so the history still ends at 3.
  const QJsonObject state =
      controlJson("POST", "/control/accounts/" + mac.accountId + "/sync/vellora", {{"floor", 2}});
  EXPECT_EQ(state.value("floor").toInteger(), 2);
  EXPECT_EQ(state.value("last_seq").toInteger(), 3);

  // A cursor of 1 lies below the floor of 2, so the client would miss records without knowing it;
  // 410 tells it so. A cursor equal to the floor is still good and yields record 3.
  const HttpResult gone = pull(mac, 1);
  EXPECT_EQ(gone.status, 410);
  EXPECT_EQ(gone.json().value("error").toString().isEmpty(), false);
  const HttpResult kept = pull(mac, 2);
  ASSERT_EQ(kept.status, 200);
  ASSERT_EQ(kept.json().value("changes").toArray().size(), 1);
  EXPECT_EQ(kept.json().value("changes").toArray()[0].toObject().value("seq").toInteger(), 3);
  EXPECT_EQ(pull(mac, 0, 500, "tessaran").status, 200);  // the other family keeps its floor
}

TEST_F(SyncRoutesTest, SnapshotPagesThroughTheLatestRecordOfEachUid) {
  const SignedIn mac = signIn(control->createAccount(), kMac);
  QJsonArray changes;
  // Pushed out of order so that the sorted result at the end cannot come from insertion order.
  // These five take numbers 1 to 5.
  for (const char* uid : {"u5", "u1", "u3", "u2", "u4"}) changes.append(setting(uid, "old", hlc()));
  ASSERT_EQ(push(mac, batch(id('a'), changes)).status, 200);
  // A later stamp replaces u3; an earlier one for u1 does not.
  ASSERT_EQ(push(mac, batch(id('b'),
                            {setting("u3", "new", hlc(1000)), setting("u1", "stale", hlc(-60000))}))
                .status,
            200);

  QStringList uids;
  QJsonValue after;
  qint64 firstCursor = -1;
  // Five uids at two per page need three rounds; the bound of ten ends the loop if the service
  // keeps reporting more.
  for (int page = 0; page < 10; ++page) {
    QUrlQuery query{{"limit", "2"}};
    // The value starts as null, so the first request carries no "after" and begins at the start.
    if (after.isString()) query.addQueryItem("after", after.toString());
    const HttpResult result = get(mac, "/v1/sync/vellora/snapshot", query);
    ASSERT_EQ(result.status, 200) << result.body.toStdString();
    const QJsonObject body = result.json();
    // Only the first page's cursor is kept. It marks how far the history had come when paging
    // began.
    if (firstCursor < 0) firstCursor = body.value("cursor").toInteger();
    EXPECT_EQ(body.value("max_schema_version").toInteger(), 1);
    for (const QJsonValue& value : body.value("state").toArray()) {
      const QJsonObject record = value.toObject();
      uids.append(record.value("uid").toString());
      const QString content = record.value("payload").toObject().value("value").toString();
      if (uids.last() == "u3") {
        EXPECT_EQ(content, "new");
      } else if (uids.last() == "u1") {
        EXPECT_EQ(content, "old");
      }
    }
    // Checked for its type first, since toBool() reads a missing field as false and the loop would
    // end as if the last page had come.
    ASSERT_TRUE(body.value("has_more").isBool());
    if (!body.value("has_more").toBool()) {
      EXPECT_TRUE(body.value("next_after").isNull());
      break;
    }
    // Handed back just as received. The type check stops the test when it is missing, as the next
    // round would otherwise start over from the first page.
    after = body.value("next_after");
    ASSERT_TRUE(after.isString());
  }
  // Comparing the full list catches a wrong order, a uid skipped between pages and one returned
  // twice.
  EXPECT_EQ(uids, QStringList({"u1", "u2", "u3", "u4", "u5"}));
  // Five records and then two more make 7, so the superseded record counts towards the cursor too.
  EXPECT_EQ(firstCursor, 7);
}

TEST_F(SyncRoutesTest, TheSettingsFamilyIsItsOwnHistory) {
  const QJsonObject account = control->createAccount();
  const SignedIn mac = signIn(account, kMac);
  const SignedIn phone = signIn(account, kPhone);
  QJsonObject newer = setting("u1", "dark", hlc());
  // Raised above the usual 1 so that the reported maximum can be told apart between the two
  // families.
  newer["schema_version"] = 2;
  const HttpResult pushed = push(phone, batch(id('f'), {newer}), "tessaran");
  ASSERT_EQ(pushed.status, 200) << pushed.body.toStdString();
  EXPECT_EQ(pushed.json().value("max_schema_version").toInteger(), 2);

  const QJsonObject page = pull(mac, 0, 500, "tessaran").json();
  ASSERT_EQ(page.value("changes").toArray().size(), 1);
  // The stamp in this record ends in the Mac's id, yet the phone is reported: the device comes
  // from the session that pushed.
  EXPECT_EQ(page.value("changes").toArray()[0].toObject().value("device_id").toString(), kPhone);
  EXPECT_EQ(page.value("max_schema_version").toInteger(), 2);
  // The same batch id in the other family is a batch of its own.
  EXPECT_EQ(push(mac, batch(id('f'), {setting("u1", "x", hlc())})).json().value("replayed"),
            QJsonValue(false));
  // The version 2 record pushed to the other family does not raise the maximum here.
  EXPECT_EQ(pull(mac, 0).json().value("max_schema_version").toInteger(), 1);
}

TEST_F(SyncRoutesTest, FaultsOfOneAccountLeaveAnotherAlone) {
  const SignedIn hurt = signIn(control->createAccount(), kMac);
  const SignedIn fine = signIn(control->createAccount(), kMac);
  // The route is written as a pattern with {app} in it, and it matches the push to a concrete app.
  control->addFault(hurt.accountId, {{"route", "POST /v1/sync/{app}/push"},
                                     {"status", 503},
                                     {"message", "unavailable"},
                                     {"retry_after", 7},
                                     {"count", -1}});
  const HttpResult refused = push(hurt, batch(id('a'), {setting("u1", "x", hlc())}));
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(refused.header("retry-after"), "7");
  // The same batch id as in the refused push: ids and sequence numbers are kept per account, so
  // this one starts at 1.
  const HttpResult pushed = push(fine, batch(id('a'), {setting("u1", "x", hlc())}));
  EXPECT_EQ(pushed.status, 200);
  EXPECT_EQ(pushed.json().value("first_seq").toInteger(), 1);
  // Nor do the records of one account reach another.
  EXPECT_TRUE(pull(hurt, 0).json().value("changes").toArray().isEmpty());
}

using SyncSocketTest = SyncRoutesTest;

// The alias above gives the socket tests a suite name of their own while they share the fixture's
// helpers.
TEST_F(SyncSocketTest, TheSocketGreetsAndOtherDevicesHearChanges) {
  const QJsonObject account = control->createAccount();
  const SignedIn mac = signIn(account, kMac);
  const SignedIn phone = signIn(account, kPhone);
  // Pushed before the sockets open, so the greeting has to report the current number 1 and not an
  // empty history.
  ASSERT_EQ(push(mac, batch(id('a'), {setting("u1", "x", hlc())})).status, 200);

  SyncSocketClient macSocket(peers);
  SyncSocketClient phoneSocket(peers);
  ASSERT_TRUE(macSocket.open(mac.accessToken));
  ASSERT_TRUE(phoneSocket.open(phone.accessToken));
  // Reading the greeting here also clears it from each client; the next message read is then an
  // announcement.
  for (SyncSocketClient* socket : {&macSocket, &phoneSocket}) {
    const std::optional<QJsonObject> hello = socket->nextJson();
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->value("type").toString(), "hello");
    EXPECT_EQ(hello->value("seq").toInteger(), 1);
    EXPECT_TRUE(hello->value("server_time").isDouble());
    EXPECT_EQ(hello->value("max_schema_version").toInteger(), 1);
  }

  ASSERT_EQ(push(mac, batch(id('b'), {setting("u1", "y", hlc(0, 1))})).status, 200);
  const std::optional<QJsonObject> changed = phoneSocket.nextJson();
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->value("type").toString(), "changed");
  EXPECT_EQ(changed->value("seq").toInteger(), 2);
  EXPECT_TRUE(changed->value("server_time").isDouble());

  // The pusher's own socket hears only the other device's push (seq 3), never its own (seq 2).
  const QJsonObject phoneBatch = batch(id('c'), {setting("u2", "z", hlc())});
  ASSERT_EQ(push(phone, phoneBatch).status, 200);
  // Messages are read in order of arrival, so finding 3 first proves that nothing was sent to this
  // socket for 2.
  const std::optional<QJsonObject> heard = macSocket.nextJson();
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->value("type").toString(), "changed");
  EXPECT_EQ(heard->value("seq").toInteger(), 3);
  // A replay stores nothing new and announces nothing: the next message is the "pong".
  ASSERT_EQ(push(phone, phoneBatch).json().value("replayed"), QJsonValue(true));
  // Asking for an answer proves silence without a timed wait: an announcement of the replay would
  // have come before the "pong".
  macSocket.sendText("ping");
  EXPECT_EQ(macSocket.nextText(), "pong");
}

TEST_F(SyncSocketTest, MediaChangesReachTheOtherDevices) {
  const QJsonObject account = control->createAccount();
  const SignedIn mac = signIn(account, kMac);
  const SignedIn phone = signIn(account, kPhone);
  SyncSocketClient macSocket(peers);
  SyncSocketClient phoneSocket(peers);
  ASSERT_TRUE(macSocket.open(mac.accessToken));
  ASSERT_TRUE(phoneSocket.open(phone.accessToken));
  // The greeting must be read first, or it would be taken for the media message below.
  ASSERT_TRUE(macSocket.next("hello"));
  ASSERT_TRUE(phoneSocket.next("hello"));

  const QString base = "/control/accounts/" + mac.accountId;
  // The first change names the Mac as its source and is held back from the Mac's socket. The
  // second names no device, so the Mac hears it as well.
  controlJson("POST", base + "/media_changed", {{"seq", 7}, {"device_id", kMac}});
  controlJson("POST", base + "/media_changed", {{"seq", 8}});
  const std::optional<QJsonObject> phoneHeard = phoneSocket.nextJson();
  ASSERT_TRUE(phoneHeard);
  EXPECT_EQ(phoneHeard->value("type").toString(), "media_changed");
  EXPECT_EQ(phoneHeard->value("seq").toInteger(), 7);
  EXPECT_TRUE(phoneHeard->value("server_time").isDouble());
  const std::optional<QJsonObject> macHeard = macSocket.nextJson();
  ASSERT_TRUE(macHeard);
  EXPECT_EQ(macHeard->value("seq").toInteger(), 8);  // not its own change at 7
}

TEST_F(SyncSocketTest, NoUpgradeWithoutAUsableBearer) {
  // Each state gets an account of its own, so revoking, expiring or adding a fault cannot spill
  // over into another case.
  const SignedIn mac = signIn(control->createAccount(), kMac);
  const SignedIn revoked = signIn(control->createAccount(), kMac);
  control->post(revoked.accountId, "revoke");
  const SignedIn expired = signIn(control->createAccount(), kMac);
  control->post(expired.accountId, "expire");
  const SignedIn refused = signIn(control->createAccount(), kMac);
  control->addFault(refused.accountId,
                    {{"route", "GET /v1/sync/vellora/ws"}, {"status", 503}, {"count", -1}});
  struct Case {
    QByteArray authorization;
    const char* statusLine;
    const char* message;
  };
  const Case cases[] = {
      {"", "HTTP/1.1 401", "missing_token"},
      {"Bearer fat_unknown", "HTTP/1.1 401", "invalid_token"},
      {"Bearer " + revoked.accessToken.toLatin1(), "HTTP/1.1 401", "session_revoked"},
      {"Bearer " + expired.accessToken.toLatin1(), "HTTP/1.1 401", "token_expired"},
      {"Bearer " + refused.accessToken.toLatin1(), "HTTP/1.1 503", nullptr},
  };
  for (const Case& c : cases) {
    // Works on the raw response head, because the status line of a refused upgrade is part of what
    // is checked.
    const QByteArray head = rawUpgradeHead(peers, "/v1/sync/vellora/ws", c.authorization);
    EXPECT_TRUE(head.startsWith(c.statusLine)) << head.toStdString();
    // Lower-cased first, as header names may come in any case. The header belongs to a successful
    // upgrade only.
    EXPECT_FALSE(head.toLower().contains("sec-websocket-accept")) << head.toStdString();
  }
  const QByteArray accepted =
      rawUpgradeHead(peers, "/v1/sync/vellora/ws", "Bearer " + mac.accessToken.toLatin1());
  EXPECT_TRUE(accepted.startsWith("HTTP/1.1 101")) << accepted.toStdString();
  // The RFC's sample key and its answer.
  EXPECT_TRUE(accepted.contains("s3pPLMBiTxaQ9kYGzzhZRbK+xOo=")) << accepted.toStdString();
  // The accepted upgrade is logged like an ordinary request, with 101 as its status.
  const QList<QJsonObject> log = control->log(mac.accountId);
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.last().value("route").toString(), "GET /v1/sync/vellora/ws");
  EXPECT_EQ(log.last().value("status").toInt(), 101);
  // The token is the one just accepted, so the 404 is about the route: this family has no socket.
  EXPECT_TRUE(rawUpgradeHead(peers, "/v1/sync/tessaran/ws", "Bearer " + mac.accessToken.toLatin1())
                  .startsWith("HTTP/1.1 404"));
}

TEST_F(SyncSocketTest, TheControlInterfaceDropsSocketsAndSendsRawFrames) {
  // Two accounts with the same device id, so only the account can tell their sockets apart.
  const SignedIn mac = signIn(control->createAccount(), kMac);
  const SignedIn other = signIn(control->createAccount(), kMac);
  SyncSocketClient socket(peers);
  SyncSocketClient bystander(peers);
  ASSERT_TRUE(socket.open(mac.accessToken));
  ASSERT_TRUE(bystander.open(other.accessToken));
  ASSERT_TRUE(socket.next("hello"));
  ASSERT_TRUE(bystander.next("hello"));

  const QString base = "/control/accounts/" + mac.accountId;
  const QByteArray oneByte("\x01", 1);
  // A text frame "raw" written byte for byte: FIN and text, length 3, unmasked.
  const QByteArray rawFrame("\x81\x03raw", 5);
  // Sent in this order and read back in the same order below. The binary and raw entries are
  // base64 because JSON strings cannot carry arbitrary bytes.
  const QJsonArray frames{
      QJsonObject{{"text", "not json"}},
      QJsonObject{{"binary", QString::fromLatin1(oneByte.toBase64())}},
      QJsonObject{{"json", QJsonObject{{"type", "changed"}, {"seq", 5}}}},
      QJsonObject{{"raw", QString::fromLatin1(rawFrame.toBase64())}},
  };
  const QJsonObject sent = controlJson("POST", base + "/sockets/frames", {{"frames", frames}});
  // Counts the sockets reached: the bystander is open too but belongs to another account.
  EXPECT_EQ(sent.value("sockets").toInt(), 1);
  EXPECT_EQ(socket.nextText(), "not json");
  // The binary frame sent before this one does not turn up among the text messages.
  const std::optional<QJsonObject> partial = socket.nextJson();
  ASSERT_TRUE(partial);
  // Compared as a whole object to show that the frame goes out as given, with no server_time
  // added.
  EXPECT_EQ(*partial, (QJsonObject{{"type", "changed"}, {"seq", 5}}));
  EXPECT_EQ(socket.nextText(), "raw");

  const QJsonArray listed = controlJson("GET", base + "/sockets").value("sockets").toArray();
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].toObject().value("device_id").toString(), kMac);
  // The answer counts the sockets dropped. The client must then see its connection end.
  EXPECT_EQ(controlJson("POST", base + "/sockets/drop").value("sockets").toInt(), 1);
  EXPECT_TRUE(socket.waitClosed());
  // The other account's socket is still there and still answers.
  bystander.sendText("ping");
  EXPECT_EQ(bystander.nextText(), "pong");
}

TEST_F(SyncSocketTest, AnOversizedClientMessageClosesTheSocket) {
  const SignedIn mac = signIn(control->createAccount(), kMac);
  SyncSocketClient socket(peers);
  ASSERT_TRUE(socket.open(mac.accessToken));
  ASSERT_TRUE(socket.next("hello"));
  // 20,000 characters exceed what the service takes in one client message. 1009 is the WebSocket
  // close code for a message that is too big.
  socket.sendText(QString(20000, QLatin1Char('x')));
  EXPECT_EQ(socket.waitClosed(), 1009);
}

}  // namespace
}  // namespace vellora::testing
