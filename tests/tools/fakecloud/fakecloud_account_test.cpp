/*
 * Checks the fake cloud's account routes over real HTTP: sign-in, token refresh, expiry, devices,
 * logout and account deletion, then the fault, log and redirect tools that other tests can build
 * on. A typical test creates an account through the control interface, signs a device in, changes
 * server state, and reads the effect through a public route with the session's bearer token. GET
 * /v1/me/devices serves as the usual probe for whether a token still works. Many steps depend on
 * server state left by the step before, so their order within a test matters.
 */
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/tools/fakecloud/fake_cloud_fixture.h"

namespace vellora::testing {
namespace {

using AccountRoutesTest = FakeCloudTest;

TEST_F(AccountRoutesTest, SignInAnswersTokensAndTheUser) {
  const QJsonObject account =
      control->createAccount({{"email", "ana@example.test"}, {"name", "Ana"}});
  const SignedIn session = signIn(account);
  EXPECT_TRUE(session.answer.value("access_token").isString());
  EXPECT_TRUE(session.answer.value("refresh_token").isString());
  EXPECT_EQ(session.answer.value("expires_in").toInt(-1), 3600);
  const QJsonObject user = session.answer.value("user").toObject();
  EXPECT_EQ(user.value("id").toString(), account.value("id").toString());
  EXPECT_EQ(user.value("email").toString(), "ana@example.test");
  EXPECT_EQ(user.value("display_name").toString(), "Ana");
}

// Each body departs from a valid sign-in in one respect, so the expected message can be pinned to
// that one fault. None of the cases may succeed, which lets them share one account.
TEST_F(AccountRoutesTest, SignInRefusesForgedTokensAndBadDevices) {
  const QJsonObject account = control->createAccount();
  QString forged = account.value("id_token").toString();
  // Swaps one character for a different one and keeps the length: 'A' becomes 'B', anything else
  // becomes 'A', so the result can never equal the real token.
  forged[forged.size() - 2] = forged[forged.size() - 2] == 'A' ? 'B' : 'A';
  struct Case {
    QJsonObject body;
    int status;
    const char* message;
  };
  const QJsonObject device = deviceJson("0123456789abcdef0123456789abcdef");
  QJsonObject upperId = device;
  upperId["id"] = "0123456789ABCDEF0123456789ABCDEF";
  QJsonObject noVersion = device;
  noVersion.remove("app_version");
  QJsonObject otherApp = device;
  otherApp["app_id"] = "nope";
  const QJsonValue token = account.value("id_token");
  // The statuses separate three kinds of refusal: 400 for a missing or malformed member, 401 for a
  // token that fails its check, and 404 for a well-formed device that names an unknown app.
  const Case cases[] = {
      {{{"device", device}}, 400, "invalid_request"},
      {{{"id_token", forged}, {"device", device}}, 401, "invalid_id_token"},
      {{{"id_token", token}}, 400, "invalid_device"},
      {{{"id_token", token}, {"device", upperId}}, 400, "invalid_device"},
      {{{"id_token", token}, {"device", noVersion}}, 400, "invalid_device"},
      {{{"id_token", token}, {"device", otherApp}}, 404, "app_unknown"},
  };
  for (const Case& c : cases) {
    const HttpResult result = http->json("POST", api("/v1/auth/google"), c.body);
    EXPECT_EQ(result.status, c.status) << result.body.toStdString();
    EXPECT_EQ(result.json().value("message").toString(), c.message);
    EXPECT_TRUE(result.json().value("error").isString());
  }
}

// The last route names an unknown app and still has to answer 401, not 404, so the token must be
// checked before the app. UnknownAppIsRefusedAfterTheToken covers the other half with a valid
// token.
TEST_F(AccountRoutesTest, EveryTokenRouteAnswers401WithoutBearer) {
  const char* routes[][2] = {
      {"POST", "/v1/auth/logout"},
      {"GET", "/v1/me/devices"},
      {"DELETE", "/v1/me/devices/0123456789abcdef0123456789abcdef"},
      {"DELETE", "/v1/me"},
      {"GET", "/v1/media/vellora/head"},
      {"POST", "/v1/sync/vellora/push"},
      {"GET", "/v1/media/other/head"},
  };
  for (const auto& [method, path] : routes) {
    const HttpResult result = http->send(method, api(path));
    EXPECT_EQ(result.status, 401) << method << ' ' << path;
    EXPECT_EQ(result.json().value("message").toString(), "missing_token") << path;
  }
}

TEST_F(AccountRoutesTest, ExpiredRevokedAndUnknownTokensAreTold) {
  const QJsonObject account = control->createAccount();
  const QString id = account.value("id").toString();
  const SignedIn session = signIn(account);
  const QUrl devices = api("/v1/me/devices");
  EXPECT_EQ(http->bearer("GET", devices, session.accessToken).status, 200);
  // A made-up token has its own message, distinct from one that was once valid and has since
  // expired or been revoked.
  EXPECT_EQ(http->bearer("GET", devices, "fat_nothing").json().value("message").toString(),
            "invalid_token");

  control->post(id, "expire");
  HttpResult expired = http->bearer("GET", devices, session.accessToken);
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.json().value("message").toString(), "token_expired");

  // The session is already expired here, so this also fixes the precedence: the same access token
  // must now answer session_revoked instead of token_expired. Revoking has to reach the refresh
  // token too, or the client could simply renew.
  control->post(id, "revoke");
  HttpResult revoked = http->bearer("GET", devices, session.accessToken);
  EXPECT_EQ(revoked.status, 401);
  EXPECT_EQ(revoked.json().value("message").toString(), "session_revoked");
  const HttpResult refresh =
      http->json("POST", api("/v1/auth/refresh"), {{"refresh_token", session.refreshToken}});
  EXPECT_EQ(refresh.status, 401);
  EXPECT_EQ(refresh.json().value("message").toString(), "session_revoked");
}

TEST_F(AccountRoutesTest, TheAccountClockDecidesExpiry) {
  const SignedIn session = signIn(control->createAccount());
  // 3601 * 1000 is 3,601,000 ms, one second past the 3600-second lifetime given at sign-in.
  control->post(session.accountId, "clock", {{"offset_ms", 3601 * 1000}});
  const HttpResult late = http->bearer("GET", api("/v1/me/devices"), session.accessToken);
  EXPECT_EQ(late.json().value("message").toString(), "token_expired");
  // Moving the clock back makes the same token valid again, so expiry has to be worked out from
  // the account's clock on each request and not recorded once it has been noticed.
  control->post(session.accountId, "clock", {{"offset_ms", 0}});
  EXPECT_EQ(http->bearer("GET", api("/v1/me/devices"), session.accessToken).status, 200);
}

TEST_F(AccountRoutesTest, RefreshRotatesBothTokens) {
  const QJsonObject account = control->createAccount();
  const SignedIn session = signIn(account);
  // Refresh has to work when the access token is already dead, which is when a client needs it;
  // the request below carries only the refresh token.
  control->post(session.accountId, "expire");

  const HttpResult first =
      http->json("POST", api("/v1/auth/refresh"), {{"refresh_token", session.refreshToken}});
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  const QJsonObject tokens = first.json();
  EXPECT_EQ(tokens.value("expires_in").toInt(-1), 3600);
  const QString access = tokens.value("access_token").toString();
  const QString refresh = tokens.value("refresh_token").toString();
  EXPECT_NE(access, session.accessToken);
  EXPECT_NE(refresh, session.refreshToken);
  EXPECT_EQ(http->bearer("GET", api("/v1/me/devices"), access).status, 200);
  EXPECT_EQ(http->bearer("GET", api("/v1/me/devices"), session.accessToken).status, 401);

  // A refresh token works once. Presenting the spent one is refused with its own message, yet the
  // replacement must still work afterwards, so reuse does not end the session.
  const HttpResult reused =
      http->json("POST", api("/v1/auth/refresh"), {{"refresh_token", session.refreshToken}});
  EXPECT_EQ(reused.status, 401);
  EXPECT_EQ(reused.json().value("message").toString(), "refresh_token_reused");
  const HttpResult second =
      http->json("POST", api("/v1/auth/refresh"), {{"refresh_token", refresh}});
  EXPECT_EQ(second.status, 200);
  // An empty object has no refresh_token member, which counts as a malformed request (400) and not
  // as a bad token (401).
  const HttpResult missing = http->json("POST", api("/v1/auth/refresh"), {});
  EXPECT_EQ(missing.status, 400);
}

TEST_F(AccountRoutesTest, DevicesListMarksTheCallerAndCanBeSignedOut) {
  const QString otherId = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
  // The account starts with a second device, for another app and without an app_version. The list
  // must still give that member as a string, since the loop below asks it of both devices.
  const QJsonObject account = control->createAccount(
      {{"devices",
        QJsonArray{QJsonObject{
            {"id", otherId}, {"app_id", "tessaran"}, {"platform", "ios"}, {"name", "Phone"}}}}});
  const SignedIn session = signIn(account);

  const HttpResult listed = http->bearer("GET", api("/v1/me/devices"), session.accessToken);
  ASSERT_EQ(listed.status, 200);
  const QJsonArray devices = listed.json().value("devices").toArray();
  ASSERT_EQ(devices.size(), 2);
  int current = 0;
  for (const QJsonValue& value : devices) {
    const QJsonObject device = value.toObject();
    for (const char* member : {"id", "app_id", "platform", "name", "app_version"}) {
      EXPECT_TRUE(device.value(member).isString()) << member;
    }
    for (const char* member : {"created_at", "last_seen_at"}) {
      // A missing or non-string member becomes an empty string, which does not parse, so this
      // checks presence as well as format.
      EXPECT_TRUE(
          QDateTime::fromString(device.value(member).toString(), Qt::ISODateWithMs).isValid())
          << member;
    }
    // Stops here if the flag is missing, because toBool() would quietly read that as false. The
    // count after the loop then demands exactly one current device, the one that signed in.
    ASSERT_TRUE(device.value("current").isBool());
    if (device.value("current").toBool()) {
      ++current;
      EXPECT_EQ(device.value("id").toString(), session.deviceId);
    }
  }
  EXPECT_EQ(current, 1);

  struct Case {
    QString id;
    int status;
  };
  // The order matters, as otherId is removed by the third case and must be gone in the fourth. In
  // "..%2Fx" the slash stays encoded, so it arrives as one malformed id (400) and not as another
  // path; the id made of b's is well formed but unknown (404).
  for (const Case& c : {Case{"..%2Fx", 400}, Case{"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", 404},
                        Case{otherId, 204}, Case{otherId, 404}}) {
    const HttpResult result =
        http->bearer("DELETE", api("/v1/me/devices/" + c.id), session.accessToken);
    EXPECT_EQ(result.status, c.status) << c.id.toStdString();
  }
  const HttpResult after = http->bearer("GET", api("/v1/me/devices"), session.accessToken);
  EXPECT_EQ(after.json().value("devices").toArray().size(), 1);
}

// Two devices are signed in because the first one's token is useless after logout; the second is
// needed to see that the device left the list and that its own session survived.
TEST_F(AccountRoutesTest, LogoutEndsTheSessionAndForgetsTheDevice) {
  const QJsonObject account = control->createAccount();
  const SignedIn mac = signIn(account, "11111111111111111111111111111111");
  const SignedIn other = signIn(account, "22222222222222222222222222222222");
  EXPECT_EQ(http->bearer("POST", api("/v1/auth/logout"), mac.accessToken).status, 204);
  const HttpResult after = http->bearer("GET", api("/v1/me/devices"), mac.accessToken);
  EXPECT_EQ(after.json().value("message").toString(), "session_revoked");
  const QJsonArray devices = http->bearer("GET", api("/v1/me/devices"), other.accessToken)
                                 .json()
                                 .value("devices")
                                 .toArray();
  ASSERT_EQ(devices.size(), 1);
  EXPECT_EQ(devices[0].toObject().value("id").toString(), other.deviceId);
}

TEST_F(AccountRoutesTest, DeletingTheAccountNeedsItsEmailAndEndsEverySession) {
  const QJsonObject account = control->createAccount({{"email", "del@example.test"}});
  const SignedIn session = signIn(account);
  // A wrong address must change nothing: the next request uses the same token and still has to be
  // accepted.
  const HttpResult wrong =
      http->json("DELETE", api("/v1/me"), {{"confirm", "else@example.test"}}, session.accessToken);
  EXPECT_EQ(wrong.status, 400);
  const HttpResult deleted =
      http->json("DELETE", api("/v1/me"), {{"confirm", "del@example.test"}}, session.accessToken);
  // 202 with a job id means the deletion was accepted as a job, but the session must be over by
  // the very next request.
  EXPECT_EQ(deleted.status, 202);
  EXPECT_TRUE(deleted.json().value("job_id").isString());
  EXPECT_EQ(http->bearer("GET", api("/v1/me/devices"), session.accessToken)
                .json()
                .value("message")
                .toString(),
            "session_revoked");
}

TEST_F(AccountRoutesTest, UnknownAppIsRefusedAfterTheToken) {
  const SignedIn session = signIn(control->createAccount());
  // The last path has an empty app name, which must count as an unknown app and not as an unknown
  // route.
  for (const char* path : {"/v1/media/other/head", "/v1/sync/nope/pull", "/v1/media/"}) {
    const HttpResult result = http->bearer("GET", api(path), session.accessToken);
    EXPECT_EQ(result.status, 404) << path;
    EXPECT_EQ(result.json().value("message").toString(), "app_unknown") << path;
  }
}

TEST_F(AccountRoutesTest, SystemCertificateAuthoritiesAloneFailTheHandshake) {
  // Needs its own client, because the fixture's trusts the test CA. The handshake fails before any
  // HTTP is exchanged, hence status 0 together with a TLS error.
  TestHttp systemOnly(peers, true);
  const HttpResult result = systemOnly.send("GET", api("/v1/me/devices"));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.error, QNetworkReply::SslHandshakeFailedError);
}

TEST_F(AccountRoutesTest, FaultsStayWithTheirAccount) {
  const SignedIn a = signIn(control->createAccount());
  const SignedIn b = signIn(control->createAccount());
  // The fault's fields land in different places: details are merged into the top level of the JSON
  // body, retry_after becomes a header, and count limits it to two requests, so the third listing
  // gets through.
  control->addFault(a.accountId, {{"route", "GET /v1/me/devices"},
                                  {"status", 503},
                                  {"message", "media_unavailable"},
                                  {"details", QJsonObject{{"resume_at", 5}}},
                                  {"retry_after", 7},
                                  {"count", 2}});
  const QUrl devices = api("/v1/me/devices");
  // The other account asks first, while the fault is armed. It must neither receive the fault nor
  // use up one of its two rounds.
  EXPECT_EQ(http->bearer("GET", devices, b.accessToken).status, 200);
  for (int i = 0; i < 2; ++i) {
    const HttpResult faulted = http->bearer("GET", devices, a.accessToken);
    EXPECT_EQ(faulted.status, 503);
    EXPECT_EQ(faulted.json().value("message").toString(), "media_unavailable");
    EXPECT_EQ(faulted.json().value("error").toString(), "unavailable");
    EXPECT_EQ(faulted.json().value("resume_at").toInt(), 5);
    EXPECT_EQ(faulted.header("retry-after"), "7");
  }
  EXPECT_EQ(http->bearer("GET", devices, a.accessToken).status, 200);

  const QList<QJsonObject> logA = control->log(a.accountId);
  const QList<QJsonObject> logB = control->log(b.accountId);
  ASSERT_EQ(logA.size(), 4);  // the sign-in and three listings
  // Entry 0 is the sign-in, so entry 1 is the first faulted listing: faulted answers are logged
  // with the status the client saw.
  EXPECT_EQ(logA[1].value("status").toInt(), 503);
  EXPECT_EQ(logA[1].value("route").toString(), "GET /v1/me/devices");
  EXPECT_FALSE(logA[1].value("token_id").toString().isEmpty());
  // The sign-in body held the id token, and the log must not repeat it. Looking for the first 20
  // characters also catches a shortened copy.
  EXPECT_FALSE(logA[0].value("body").toString().contains(
      control->account(a.accountId).value("id_token").toString().left(20)));
  ASSERT_EQ(logB.size(), 2);
  for (const QJsonObject& entry : logB) EXPECT_NE(entry.value("status").toInt(), 503);
}

TEST_F(AccountRoutesTest, FaultsShapeMalformedAndCutAnswers) {
  const SignedIn session = signIn(control->createAccount());
  struct Case {
    QJsonObject fault;
    int status;
    QByteArray body;  // empty: not checked
  };
  // body replaces the answer with raw text and json replaces it with another value, while set and
  // remove edit members of the real answer. Without a status the answer stays 200. Removing
  // devices leaves {}, so it is the only member of a normal listing.
  const Case cases[] = {
      {{{"body", "<html>proxy</html>"}, {"status", 502}}, 502, "<html>proxy</html>"},
      {{{"json", QJsonArray{1, 2}}}, 200, "[1,2]"},
      {{{"set", QJsonObject{{"devices", "x"}}}}, 200, R"({"devices":"x"})"},
      {{{"remove", QJsonArray{"devices"}}}, 200, "{}"},
      {{{"delay_ms", 300}}, 200, {}},
  };
  for (const Case& c : cases) {
    QJsonObject fault = c.fault;
    // No count is given, and each case relies on the fault before it having been used up by its
    // single request.
    fault["route"] = "GET /v1/me/devices";
    control->addFault(session.accountId, fault);
    const HttpResult result = http->bearer("GET", api("/v1/me/devices"), session.accessToken);
    EXPECT_EQ(result.status, c.status) << QJsonDocument(fault).toJson().toStdString();
    if (!c.body.isEmpty()) {
      EXPECT_EQ(result.body, c.body);
    }
  }
  // A cut connection: the client may try again on its own, so every attempt is cut.
  control->addFault(session.accountId,
                    {{"route", "GET /v1/me/devices"}, {"action", "drop"}, {"count", -1}});
  const HttpResult dropped = http->bearer("GET", api("/v1/me/devices"), session.accessToken);
  EXPECT_EQ(dropped.status, 0);
  EXPECT_EQ(dropped.error, QNetworkReply::RemoteHostClosedError);
  // A count of -1 does not run out, so the fault has to be cleared before the route can answer
  // again.
  control->clearFaults(session.accountId);
  EXPECT_EQ(http->bearer("GET", api("/v1/me/devices"), session.accessToken).status, 200);
}

TEST_F(AccountRoutesTest, StallsLeaveTheClientWaiting) {
  const SignedIn session = signIn(control->createAccount());
  // Set after sign-in so that only the stalled requests get the short limit; with the default each
  // would hold the test for 20 seconds.
  http->setTimeoutMs(800);
  control->addFault(session.accountId, {{"route", "GET /v1/me/devices"}, {"action", "stall"}});
  const HttpResult silent = http->bearer("GET", api("/v1/me/devices"), session.accessToken);
  // Nothing arrived before the client gave up, not even a status line.
  EXPECT_EQ(silent.status, 0);
  EXPECT_NE(silent.error, QNetworkReply::NoError);

  control->addFault(session.accountId, {{"route", "GET /v1/me/devices"}, {"action", "stall_body"}});
  const HttpResult cut = http->bearer("GET", api("/v1/me/devices"), session.accessToken);
  // Here the headers arrive and the body does not, so the result carries a 200 and an error at
  // once. Code that looks only at the status would take this for success.
  EXPECT_EQ(cut.status, 200);
  EXPECT_NE(cut.error, QNetworkReply::NoError);
  // The log records what the server sent, so the client's timeout leaves no trace in it. The
  // control requests themselves are not logged, which is why last() is the listing.
  EXPECT_EQ(control->log(session.accountId).last().value("status").toInt(), 200);
}

TEST_F(AccountRoutesTest, RedirectTargetRecordsWhichHeadersReachedIt) {
  const QJsonObject account = control->createAccount();
  const QString id = account.value("id").toString();
  const QString target = http->send("GET", QUrl(peers.control + "/control/info"))
                             .json()
                             .value("redirect_target")
                             .toString();
  const SignedIn session = signIn(account);
  // The account id is part of the location, and the hits are later read back per account under
  // that same id.
  control->addFault(id, {{"route", "GET /v1/me/devices"},
                         {"status", 307},
                         {"headers", QJsonObject{{"location", target + "/" + id + "/moved"}}}});
  const HttpResult moved = http->bearer("GET", api("/v1/me/devices"), session.accessToken);
  ASSERT_EQ(moved.status, 307);
  const QUrl location(QString::fromLatin1(moved.header("location")));
  // The client does not follow redirects, so both visits are made by hand and exactly two hits are
  // expected. The first carries an x-amz header and no bearer token, the second the reverse, which
  // shows that each hit records its own headers.
  http->send("GET", location, {}, {{"x-amz-date", "20260101T000000Z"}});
  http->bearer("GET", location, "leaked");
  const QJsonArray hits =
      http->send("GET", QUrl(peers.control + "/control/accounts/" + id + "/redirects"))
          .json()
          .value("requests")
          .toArray();
  ASSERT_EQ(hits.size(), 2);
  EXPECT_FALSE(hits[0].toObject().value("authorization").toBool());
  EXPECT_EQ(hits[0].toObject().value("amz_headers").toArray(), QJsonArray{"x-amz-date"});
  EXPECT_TRUE(hits[1].toObject().value("authorization").toBool());
}

}  // namespace
}  // namespace vellora::testing
