// SyncHttpClient against the fake cloud service over HTTPS with the test CA; faults come from
// the fake's control interface, one account per test.

#include "app/cloud/api/sync_http_client.h"
#include "app/core/log.h"
#include "tests/support/async.h"
#include "tests/tools/fakecloud/fake_cloud_fixture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QSslCertificate>
#include <QTcpServer>

#include <chrono>

using namespace vellora;
using namespace vellora::cloud;
using namespace std::chrono_literals;
using vellora::sync::SyncApiException;
using vellora::sync::SyncNetworkException;
using vellora::testing::await;

namespace {

// The route that fault() attaches every fault to. It has to name the same method and path that
// devices() requests, so a change to one needs the other.
constexpr auto kDevicesRoute = "GET /v1/me/devices";

// Gives each test a signed-in account of its own and a client that trusts the test CA. The
// control, http and peers members come from the base fixture, so they are used only after its
// SetUp has run.
class SyncHttpClientCloudTest : public vellora::testing::FakeCloudTest {
 protected:
  void SetUp() override {
    FakeCloudTest::SetUp();
    // A fatal assertion in the base SetUp ends only that function, not this one. Without the check
    // the next line would go on to use control after a failed start.
    if (HasFatalFailure()) return;
    account = control->createAccount();
    user = signIn(account);
    // Signing in may itself leave entries in the account's log. Clearing it last lets tests count
    // exactly their own requests, such as 1 for a single call or 8 for eight at once.
    clearLog();
    client.emplace(peers.api, QSslCertificate::fromPath(peers.caFile));
  }

  void clearLog() {
    http->send("DELETE", QUrl(peers.control + "/control/accounts/" + user.accountId + "/log"));
  }

  // The argument is taken by value, so the route goes into a copy and the const case tables of the
  // callers stay as written.
  void fault(QJsonObject fault) {
    fault.insert("route", kDevicesRoute);
    control->addFault(user.accountId, fault);
  }

  // Without a timeout the option stays empty and the client's own default applies. The task is
  // handed back unawaited, so a test can wait for it, collect its failure or hold several at once.
  QCoro::Task<kit::JsonObject> devices(std::optional<std::chrono::milliseconds> timeout = {}) {
    return client->send("GET", "/v1/me/devices", {.timeout = timeout, .token = user.accessToken});
  }

  // The failure a request ends with, or none.
  template <typename T>
  static std::exception_ptr failureOf(QCoro::Task<T>&& task) {
    try {
      await(std::move(task));
    } catch (...) {
      // Keeps the exception with its full type, so a caller can rethrow it and sort it by handler.
      return std::current_exception();
    }
    return nullptr;
  }

  // Turns an outcome into one comparable string: the reason of a network exception, "other: " plus
  // the message for another standard exception, or "none" for a null pointer. A failed comparison
  // thus prints what really happened.
  static QString networkReason(const std::exception_ptr& failure) {
    try {
      // Rethrowing a null exception_ptr is undefined, so null skips the throw and falls through to
      // "none".
      if (failure) std::rethrow_exception(failure);
    } catch (const SyncNetworkException& e) {
      return e.reason();
    } catch (const std::exception& e) {
      return QStringLiteral("other: ") + e.what();
    }
    return QStringLiteral("none");
  }

  QJsonObject account;
  SignedIn user;
  std::optional<SyncHttpClient> client;
};

TEST_F(SyncHttpClientCloudTest, SuccessAnswersTheBodyAsAnObject) {
  const kit::JsonObject answer = await(devices());
  // Fatal, because front() on an empty member list would be undefined.
  ASSERT_FALSE(answer.members().empty());
  EXPECT_EQ(answer.members().front().first, "devices");
  const QList<QJsonObject> log = control->log(user.accountId);
  // One entry means that the request was sent once. The check is fatal because the lines below
  // index log[0].
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].value("path").toString(), "/v1/me/devices");
  EXPECT_EQ(log[0].value("status").toInt(), 200);
  EXPECT_FALSE(log[0].value("token_id").toString().isEmpty());
}

// One row of the answer table. The loop looks at answer first, then networkReason; a row with
// neither expects a SyncApiException that matches text, details, retryAfter and tokenExpired.
struct AnswerCase {
  const char* name;
  QJsonObject fault{};
  // Either an answer (encoded JSON) ...
  const char* answer = nullptr;
  // ... or a typed error.
  QString text{};
  // Compared as encoded JSON, so a row that names no details still demands an empty object.
  const char* details = "{}";
  std::optional<std::chrono::seconds> retryAfter{};
  // True for the 401 row alone: the same message and details at 403 must not count as an expired
  // token.
  bool tokenExpired = false;
  const char* networkReason = nullptr;
};

TEST_F(SyncHttpClientCloudTest, AnswersBecomeObjectsOrTypedErrors) {
  // Pairs of rows mark the borders. An empty body is an empty object at 204 but a "bad_response"
  // error at 401, and a retry_after of "30" gives 30 s while "soon" gives no value and leaves the
  // rest of the error intact.
  const std::vector<AnswerCase> cases = {
      {.name = "204 without a body", .fault = {{"status", 204}}, .answer = "{}"},
      {.name = "401 without a body",
       .fault = {{"status", 401}, {"body", ""}},
       .text = "SyncApiException(401 internal: bad_response)"},
      {.name = "200 with a list",
       .fault = {{"json", QJsonArray{}}},
       .networkReason = "bad_response"},
      {.name = "token_expired with one more member at 401",
       .fault = {{"status", 401},
                 {"error", "unauthorized"},
                 {"message", "token_expired"},
                 {"details", QJsonObject{{"hint", "refresh"}}}},
       .text = "SyncApiException(401 unauthorized: token_expired)",
       .details = R"({"hint":"refresh"})",
       .tokenExpired = true},
      {.name = "token_expired with one more member at 403",
       .fault = {{"status", 403},
                 {"error", "forbidden"},
                 {"message", "token_expired"},
                 {"details", QJsonObject{{"hint", "refresh"}}}},
       .text = "SyncApiException(403 forbidden: token_expired)",
       .details = R"({"hint":"refresh"})"},
      {.name = "numeric message",
       .fault = {{"status", 400}, {"error", "bad_request"}, {"message", 5}},
       .text = "SyncApiException(400 bad_request: bad_response)"},
      {.name = "HTML 502 page",
       .fault = {{"status", 502}, {"body", "<html><body>Bad gateway</body></html>"}},
       .text = "SyncApiException(502 internal: bad_response)"},
      {.name = "retry-after 30",
       .fault = {{"status", 429},
                 {"error", "too_many_requests"},
                 {"message", "rate_limited"},
                 {"retry_after", "30"}},
       .text = "SyncApiException(429 too_many_requests: rate_limited)",
       .retryAfter = 30s},
      {.name = "retry-after soon",
       .fault = {{"status", 503},
                 {"error", "unavailable"},
                 {"message", "maintenance"},
                 {"retry_after", "soon"}},
       .text = "SyncApiException(503 unavailable: maintenance)"},
      // Qt sends a request once more when a kept-alive connection closes before any answer.
      {.name = "connection dropped",
       .fault = {{"action", "drop"}, {"count", -1}},
       .networkReason = "socket"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fault can outlast its case, as the dropped connection with count -1 shows, so each row
    // starts by removing what the previous one set.
    control->clearFaults(user.accountId);
    fault(c.fault);
    if (c.answer) {
      // A failure here would throw out of await and end the whole test, so the remaining rows
      // would not run.
      EXPECT_EQ(kit::encodeJson(await(devices())), c.answer);
      continue;
    }
    const std::exception_ptr failure = failureOf(devices());
    if (c.networkReason) {
      EXPECT_EQ(networkReason(failure), c.networkReason);
      continue;
    }
    try {
      if (failure) std::rethrow_exception(failure);
      // Reached only when failure is null, since rethrow_exception does not return.
      ADD_FAILURE() << "no failure";
    } catch (const SyncApiException& e) {
      EXPECT_EQ(e.text(), c.text);
      EXPECT_EQ(kit::encodeJson(e.details()), c.details);
      EXPECT_EQ(e.retryAfter(), c.retryAfter);
      EXPECT_EQ(sync::isTokenExpired(e), c.tokenExpired);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "unexpected " << e.what();
    }
  }
}

// Proves that the time-out is applied per phase. The first request gets no head and ends after
// about 200 ms; the second spends 1 s on the head and then a full 3 s on the body, about 4 s in
// all.
TEST_F(SyncHttpClientCloudTest, TimeoutCoversTheHeadThenAgainTheBody) {
  fault({{"action", "stall"}});
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_EQ(networkReason(failureOf(devices(200ms))), "timeout");
  const qint64 headMs = elapsed.elapsed();
  EXPECT_GE(headMs, 180);     // timers may fire a little early
  EXPECT_LT(headMs, 10'000);  // our time-out, not the 30 s default

  // The head comes after 1 s, well inside the 3 s time-out even on a machine busy with a whole
  // test run (a connect and a TLS handshake of its own come first), then the body stalls: it
  // gets a full 3 s of its own.
  fault({{"action", "stall_body"}, {"delay_ms", 1'000}});
  // Without a restart the time of the first request would count towards the 3.8 s lower bound
  // below.
  elapsed.restart();
  EXPECT_EQ(networkReason(failureOf(devices(3s))), "timeout");
  const qint64 bodyMs = elapsed.elapsed();
  EXPECT_GE(bodyMs, 3'800);  // one time-out for the whole request would end near 3 s
  EXPECT_LT(bodyMs, 10'000);
}

TEST_F(SyncHttpClientCloudTest, ClosedPortFailsAtTheSocket) {
  QTcpServer probe;
  // Port 0 lets the system pick a free port. Closing the listener again leaves a port number on
  // which this test no longer accepts connections.
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 port = probe.serverPort();
  probe.close();
  SyncHttpClient closed(QStringLiteral("https://127.0.0.1:%1").arg(port),
                        QSslCertificate::fromPath(peers.caFile));
  EXPECT_EQ(networkReason(failureOf(closed.send("GET", "/v1/me/devices", {.timeout = 5s}))),
            "socket");
}

TEST_F(SyncHttpClientCloudTest, CertificateOfAnotherAuthorityFailsTlsAndNothingArrives) {
  QStringList lines;
  // The sink writes into the local list by reference, so the previous sink has to be put back
  // before that list goes out of scope.
  const core::LogSink previous =
      core::setLogSink([&lines](const QString& line) { lines.append(line); });
  // The system's authorities do not know the test CA.
  SyncHttpClient untrusting(peers.api);
  const std::exception_ptr failure =
      failureOf(untrusting.send("GET", "/v1/me/devices", {.token = user.accessToken}));
  // Restored before the assertions, so the collected lines cover just the client's construction
  // and its one request.
  core::setLogSink(previous);
  EXPECT_EQ(networkReason(failure), "tls");
  // An empty log shows that the handshake failed before the request, and with it the token,
  // reached the service.
  EXPECT_TRUE(control->log(user.accountId).isEmpty());
  // The client may log the failure, but neither the access token nor the host address may appear
  // in a line.
  for (const QString& line : lines) {
    EXPECT_FALSE(line.contains(user.accessToken)) << line.toStdString();
    EXPECT_FALSE(line.contains("127.0.0.1")) << line.toStdString();
  }
}

TEST_F(SyncHttpClientCloudTest, RedirectsStayWithinTheOrigin) {
  // Elsewhere (another host name): not followed, nothing reaches the other listener.
  const QString target = http->send("GET", QUrl(peers.control + "/control/info"))
                             .json()
                             .value("redirect_target")
                             .toString();
  // With an empty target the location would shrink to a bare path, which resolves within the
  // origin, and the refusal would no longer be tested.
  ASSERT_FALSE(target.isEmpty());
  QStringList lines;
  const core::LogSink previous =
      core::setLogSink([&lines](const QString& line) { lines.append(line); });
  // The account id in the path lets the other listener's hits be looked up for this account below.
  fault({{"status", 302},
         {"body", ""},
         {"headers", QJsonObject{{"location", target + "/" + user.accountId + "/elsewhere"}}}});
  const std::exception_ptr refused = failureOf(devices(5s));
  core::setLogSink(previous);
  // A redirect that is not followed ends as a network failure with reason "client", not as a 302
  // answer.
  EXPECT_EQ(networkReason(refused), "client");
  const QJsonArray hits =
      http->send("GET", QUrl(peers.control + "/control/accounts/" + user.accountId + "/redirects"))
          .json()
          .value("requests")
          .toArray();
  EXPECT_TRUE(hits.isEmpty());
  // Exactly one line, and it does not name the refused target.
  EXPECT_EQ(lines, QStringList{"nuvem: redirecionamento para outra origem não seguido"});

  // Within the origin: followed, with the token.
  control->clearFaults(user.accountId);
  clearLog();
  // A 307 asks for the same method at the new address, so the repeated request is still a GET.
  fault({{"status", 307},
         {"body", ""},
         {"headers", QJsonObject{{"location", peers.api + "/v1/me/devices?again=1"}}}});
  const kit::JsonObject answer = await(devices(5s));
  ASSERT_FALSE(answer.members().empty());
  EXPECT_EQ(answer.members().front().first, "devices");
  const QList<QJsonObject> log = control->log(user.accountId);
  ASSERT_FALSE(log.isEmpty());
  // The log may hold the redirect answer as well, so only the last entry is checked: it must be
  // the followed request, answered with 200 and carrying a token.
  EXPECT_EQ(log.back().value("status").toInt(), 200);
  EXPECT_FALSE(log.back().value("token_id").toString().isEmpty());
}

TEST_F(SyncHttpClientCloudTest, ManyRequestsInFlightAtOnce) {
  std::vector<QCoro::Task<kit::JsonObject>> tasks;
  // QCoro tasks start when they are created, so all eight requests are under way before the first
  // one is awaited.
  for (int i = 0; i < 8; ++i) tasks.push_back(devices());
  for (auto& task : tasks) EXPECT_FALSE(await(std::move(task)).members().empty());
  // Each task led to exactly one request: none was merged with another or sent twice.
  EXPECT_EQ(control->log(user.accountId).size(), 8);
}

}  // namespace
