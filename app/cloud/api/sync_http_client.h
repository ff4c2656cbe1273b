#pragma once

// The one client through which the app reaches the cloud API: joins API paths to the base URL
// fixed at build time, sends JSON with an optional Bearer token, and answers a JSON object or
// raises SyncApiException (status 400 and above) or SyncNetworkException (no usable answer).
// Only https is spoken (plain http only to loopback in builds with tests), certificate errors
// are never ignored, and redirects are followed only within the request's own origin, so the
// token never reaches another host. Nothing here logs a URL, a token or a body.
// Requests are QCoro tasks on the UI thread; any number may be in flight.

#include "app/kit/base/json_text.h"
#include "app/sync/cloud_exceptions.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vellora::cloud {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;
// Query parameters by name, in order.
using QueryMap = std::vector<std::pair<QString, QString>>;

// A request ready to go: its method, URL and headers, and its body bytes when it has one.
struct PreparedRequest {
  QByteArray method;
  QNetworkRequest request;
  std::optional<QByteArray> body;
};

// A whole answer.
struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  QByteArray body;
};

// An answer whose head has arrived; readBody(timeout) waits for the rest of it.
struct StreamedResponse {
  int status = 0;
  HttpHeaders headers;
  std::function<QCoro::Task<QByteArray>(std::chrono::milliseconds)> readBody;
};

struct SendOptions {
  std::optional<kit::JsonObject> body{};
  std::optional<std::chrono::milliseconds> timeout{};
  std::optional<QString> token{};
  QueryMap query{};
};

class SyncHttpClient {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{30'000};

  // The base URL this build talks to.
  static QString configuredBaseUrl();

  // Refuses (std::invalid_argument) a base URL that is not https; plain http only to a loopback
  // host and only in builds with tests. `trustedCas`, when given, are the only certificate
  // authorities accepted (tests pass their server's own); otherwise the system's.
  explicit SyncHttpClient(QString baseUrl = configuredBaseUrl(),
                          QList<QSslCertificate> trustedCas = {});
  virtual ~SyncHttpClient();
  SyncHttpClient(const SyncHttpClient&) = delete;
  SyncHttpClient& operator=(const SyncHttpClient&) = delete;

  const QString& baseUrl() const { return baseUrl_; }

  // The base URL and the path joined as text; a non-empty query map is laid over the path's own
  // parameters, a given name replacing the path's.
  QUrl buildUri(const QString& path, const QueryMap& query = {}) const;

  // Sends one request and answers the decoded body.
  QCoro::Task<kit::JsonObject> send(QByteArray method, QString path, SendOptions options = {});

  // The request's time-out (30 s by default) applies to the head and again to the body; any
  // transport failure comes out as SyncNetworkException.
  QCoro::Task<HttpResponse> sendWithTimeout(
      PreparedRequest request, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

  // Hands the request to the network and waits at most `timeout` for the answer's head. Raises
  // the transport's own failures (HttpTransportException, HttpTimeoutException).
  virtual QCoro::Task<StreamedResponse> sendStreamed(PreparedRequest request,
                                                     std::chrono::milliseconds timeout);

  // The body as a JSON object: {} when empty; strict UTF-8 and JSON. A body that is no JSON
  // object reads as {"error": "internal", "message": "bad_response"} above status 399, and
  // raises SyncNetworkException "bad_response" otherwise.
  static kit::JsonObject decodeBody(const HttpResponse& response);

 private:
  PreparedRequest prepare(const QByteArray& method, const QString& path,
                          const SendOptions& options) const;
  void followSameOriginOnly(QNetworkReply* reply) const;

  QString baseUrl_;
  QList<QSslCertificate> trustedCas_;
  QNetworkAccessManager network_;
};

}  // namespace vellora::cloud
