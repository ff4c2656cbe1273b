/*
 * Checks the HTTP client's rules for base URLs, query merging, body decoding and error mapping by
 * calling them directly, and its headers by sending real requests to a TCP peer in the same
 * process. The direct tests need no server and share no state. The header test runs its cases in
 * order through one client and one recording peer, and matches the i-th case with the i-th
 * recorded request. That peer lives on the test's own thread, so it can answer only while the
 * event loop runs during an await.
 */
#include "app/cloud/api/sync_http_client.h"
#include "app/cloud/api/http_transport_errors.h"
#include "app/sync/cloud_exceptions.h"

#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

using namespace vellora;
using namespace vellora::cloud;
using vellora::sync::SyncNetworkException;
using vellora::testing::await;

namespace {

TEST(SyncHttpClientTest, BaseUrlIsHttpsOrLoopbackHttp) {
  EXPECT_EQ(SyncHttpClient("https://api.example.test/").baseUrl(), "https://api.example.test");
  EXPECT_EQ(SyncHttpClient("https://api.example.test/v2//").baseUrl(),
            "https://api.example.test/v2/");
  EXPECT_EQ(SyncHttpClient("http://127.0.0.1:8080").baseUrl(), "http://127.0.0.1:8080");
  EXPECT_TRUE(SyncHttpClient::configuredBaseUrl().startsWith("https://"));
  for (const char* refused : {"http://api.example.test", "http://10.0.0.1:8080", "ftp://127.0.0.1",
                              "api.example.test", ""}) {
    SCOPED_TRACE(refused);
    // The braces matter: SyncHttpClient(refused) as a statement would declare a new variable
    // called refused instead of building a client from the string.
    EXPECT_THROW(SyncHttpClient{refused}, std::invalid_argument);
  }
}

struct UriCase {
  const char* base;
  const char* path;
  QueryMap query;
  const char* expected;
};

// Parameters already in the path keep their place, and a query entry of the same name replaces the
// value there. For since=5&limit=7 merged with since=9 and after, the result is since=9, limit=7,
// then after. Reserved characters in values are encoded, so "a b&c=d" stays one value,
// a%20b%26c%3Dd.
TEST(SyncHttpClientTest, BuildUriJoinsAndMergesQueries) {
  const std::vector<UriCase> cases = {
      {"https://api.example.test/", "/v1/me", {}, "https://api.example.test/v1/me"},
      {"https://api.example.test/base", "/v1/me", {}, "https://api.example.test/base/v1/me"},
      {"https://api.example.test",
       "/v1/sync/vellora/pull?since=5",
       {{"limit", "100"}},
       "https://api.example.test/v1/sync/vellora/pull?since=5&limit=100"},
      {"https://api.example.test",
       "/v1/sync/vellora/pull?since=5&limit=7",
       {{"since", "9"}, {"after", "a b&c=d"}},
       "https://api.example.test/v1/sync/vellora/pull?since=9&limit=7&after=a%20b%26c%3Dd"},
      {"https://api.example.test",
       "/v1/media/vellora/head?since=3",
       {},
       "https://api.example.test/v1/media/vellora/head?since=3"},
  };
  for (const UriCase& c : cases) {
    SCOPED_TRACE(c.expected);
    const SyncHttpClient client(c.base);
    // The fully encoded form is compared because the default string form may show some escapes
    // decoded and hide a difference.
    EXPECT_EQ(client.buildUri(c.path, c.query).toString(QUrl::FullyEncoded), c.expected);
  }
}

struct BodyCase {
  const char* name;
  int status;
  QByteArray body;
  const char* expected;  // encoded JSON, or nullptr for SyncNetworkException "bad_response"
};

// The status decides what an unusable body means. With a success status it throws "bad_response";
// with an error status it yields a substitute error object, so the caller can still report the
// status. An empty body is an empty object in both cases. Member order and the difference between
// 1.0 and 2 survive decoding.
TEST(SyncHttpClientTest, DecodeBodyReadsObjectsOnly) {
  const std::vector<BodyCase> cases = {
      {"empty success", 204, "", "{}"},
      {"empty error", 401, "", "{}"},
      {"object keeps order and number kinds", 200, R"({"b":1.0,"a":2,"c":[]})",
       R"({"b":1.0,"a":2,"c":[]})"},
      {"list as success", 200, "[]", nullptr},
      {"text as success", 200, R"("ok")", nullptr},
      {"not JSON as success", 200, "<html>", nullptr},
      {"malformed UTF-8 as success", 200, "{\"a\":\"\xff\"}", nullptr},
      {"list as error", 500, "[1]", R"({"error":"internal","message":"bad_response"})"},
      {"HTML page as error", 502, "<html><body>Bad gateway</body></html>",
       R"({"error":"internal","message":"bad_response"})"},
      {"malformed UTF-8 as error", 400, "{\"a\":\"\xc3\"}",
       R"({"error":"internal","message":"bad_response"})"},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpResponse response{c.status, {}, c.body};
    if (c.expected) {
      EXPECT_EQ(kit::encodeJson(SyncHttpClient::decodeBody(response)), c.expected);
    } else {
      try {
        SyncHttpClient::decodeBody(response);
        ADD_FAILURE() << "no failure";
      } catch (const SyncNetworkException& e) {
        EXPECT_EQ(e.reason(), "bad_response");
        // Nothing lower down failed here, so there is no cause, unlike the mapped transport
        // failures in the next test.
        EXPECT_FALSE(e.cause());
      }
    }
  }
}

// Covers the three outcomes of the mapping: transport failures are wrapped with a reason, a
// SyncNetworkException is returned as it is, and anything else is thrown on.
TEST(SyncHttpClientTest, TransportFailuresMapToReasons) {
  const std::vector<std::pair<QNetworkReply::NetworkError, const char*>> cases = {
      {QNetworkReply::ConnectionRefusedError, "socket"},
      {QNetworkReply::RemoteHostClosedError, "socket"},
      {QNetworkReply::HostNotFoundError, "socket"},
      {QNetworkReply::SslHandshakeFailedError, "tls"},
      {QNetworkReply::TimeoutError, "timeout"},
      {QNetworkReply::OperationCanceledError, "client"},
      {QNetworkReply::ProtocolUnknownError, "client"},
      {QNetworkReply::TooManyRedirectsError, "client"},
  };
  for (const auto& [code, reason] : cases) {
    SCOPED_TRACE(reason);
    // Kept in a variable because exception pointers compare equal only when they refer to the same
    // exception object, and the cause is checked that way below.
    const auto failure = std::make_exception_ptr(HttpTransportException(code));
    try {
      std::rethrow_exception(toSyncNetworkException(failure));
    } catch (const SyncNetworkException& e) {
      EXPECT_EQ(e.reason(), reason);
      EXPECT_EQ(e.cause(), failure);
      EXPECT_EQ(e.text(), QStringLiteral("SyncNetworkException(") + reason + ")");
    }
  }
  // A time-out of the client's own has its own exception type, apart from Qt's TimeoutError code,
  // and has to be mapped too.
  const auto timeout = std::make_exception_ptr(HttpTimeoutException());
  EXPECT_THROW(std::rethrow_exception(toSyncNetworkException(timeout)), SyncNetworkException);

  const auto already = std::make_exception_ptr(SyncNetworkException("bad_response"));
  // The same pointer comes back, so mapping twice does not wrap a failure in a second layer.
  EXPECT_EQ(toSyncNetworkException(already), already);
  // Programming errors and other failures pass unchanged.
  EXPECT_THROW(toSyncNetworkException(std::make_exception_ptr(std::logic_error("bug"))),
               std::logic_error);
  // The mapping function itself throws these instead of returning them, which is why there is no
  // rethrow_exception around the call here.
  EXPECT_THROW(toSyncNetworkException(std::make_exception_ptr(sync::SyncSessionLostException("x"))),
               sync::SyncSessionLostException);
}

// A plain HTTP peer on loopback that keeps each request's head as it arrived on the wire and
// answers {}: what Qt adds or leaves out shows here, not in our own request object.
class HeadRecorder {
 public:
  HeadRecorder() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      // One signal can stand for several waiting connections, so the loop takes them until
      // nextPendingConnection returns null.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // TCP may deliver a request in pieces, so bytes are gathered until it is complete. All
          // connections share this one buffer, which works only because the test awaits each
          // answer before sending the next request.
          buffer_ += socket->readAll();
          const qsizetype end = buffer_.indexOf("\r\n\r\n");
          if (end < 0) return;
          const QByteArray head = buffer_.left(end);
          qsizetype length = 0;
          // Splitting at the line feed leaves a carriage return on each line, which trimmed()
          // removes. The name "content-length:" has 15 characters, so "Content-Length: 16" yields
          // 16; without that header the length stays 0.
          for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
              length = line.mid(15).trimmed().toLongLong();
          }
          // The 4 is the blank line's CR LF CR LF. With a head of 100 bytes and a body of 16, the
          // request is complete at 120 bytes; until then the next readyRead tries again.
          if (buffer_.size() < end + 4 + length) return;
          // Stored before the answer is written, so head and body are in place by the time the
          // client's await returns.
          heads.append(head);
          bodies.append(buffer_.mid(end + 4, length));
          // Only the finished request is removed; bytes after it would be the start of the next
          // one.
          buffer_.remove(0, end + 4 + length);
          socket->write(
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
        });
      }
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

  // The value of a header in the i-th request, or none.
  std::optional<QByteArray> header(int i, const QByteArray& name) const {
    // The name must be given in lower case, since only the received side is lowered. A line
    // without a colon is skipped, and the first match wins. An absent header gives nullopt, which
    // differs from one with an empty value.
    for (const QByteArray& line : heads.at(i).split('\n')) {
      const qsizetype colon = line.indexOf(':');
      if (colon > 0 && line.left(colon).trimmed().toLower() == name)
        return line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
  }

  QList<QByteArray> heads;
  QList<QByteArray> bodies;

 private:
  QTcpServer server_;
  QByteArray buffer_;
};

// For both optional headers nullopt means that the header must not be on the wire at all, so a
// content type that Qt added by itself would fail the case.
struct HeaderCase {
  const char* name;
  QByteArray method;
  SendOptions options;
  std::optional<QByteArray> authorization;
  std::optional<QByteArray> contentType;
  QByteArray body;
};

TEST(SyncHttpClientTest, RequestHeadersOnTheWire) {
  HeadRecorder peer;
  SyncHttpClient client(peer.url());
  const std::vector<HeaderCase> cases = {
      {"GET without token or body", "GET", {}, std::nullopt, std::nullopt, ""},
      {"POST with token and body",
       "POST",
       {.body = kit::JsonObject{{"b", 1}, {"a", "é"}}, .token = QString("tok-1")},
       QByteArray("Bearer tok-1"),
       QByteArray("application/json; charset=utf-8"),
       "{\"b\":1,\"a\":\"\xc3\xa9\"}"},
      {"POST with token, no body",
       "POST",
       {.token = QString("tok-2")},
       QByteArray("Bearer tok-2"),
       std::nullopt,
       ""},
      {"DELETE without token", "DELETE", {}, std::nullopt, std::nullopt, ""},
  };
  for (int i = 0; i < int(cases.size()); ++i) {
    const HeaderCase& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kit::encodeJson(await(client.send(c.method, "/v1/x?y=1", c.options))), "{}");
    // Exactly one new request per case. The check is fatal because the lines below index heads and
    // bodies with i.
    ASSERT_EQ(peer.heads.size(), i + 1);
    EXPECT_TRUE(peer.heads[i].startsWith(c.method + " /v1/x?y=1 HTTP/1.1"))
        << peer.heads[i].toStdString();
    EXPECT_EQ(peer.header(i, "accept"), QByteArray("application/json"));
    EXPECT_EQ(peer.header(i, "authorization"), c.authorization);
    EXPECT_EQ(peer.header(i, "content-type"), c.contentType);
    // Compared byte by byte: the "é" of the POST body has to arrive as the two UTF-8 bytes c3 a9,
    // with b still before a.
    EXPECT_EQ(peer.bodies[i], c.body);
  }
}

}  // namespace
