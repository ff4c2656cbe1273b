/*
 * Builds, sends and decodes the JSON requests of the cloud API. send() prepares a request and
 * passes it to sendWithTimeout, which awaits the head through sendStreamed and then the body
 * through the returned readBody. Transport failures become SyncNetworkException there, while the
 * status is judged only in send(), after decoding. The reply is shared between the coroutine and
 * readBody, so it lives until the last of them lets go.
 */
#include "app/cloud/api/sync_http_client.h"

#include "app/cloud/api/cloud_api_config.h"
#include "app/cloud/api/http_transport_errors.h"
#include "app/cloud/api/reply_watch.h"
#include "app/core/log.h"
#include "app/database/json_reader.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QUrlQuery>

#include <qcoro/qcorosignal.h>

#include <memory>
#include <stdexcept>

namespace vellora::cloud {
namespace {

bool isLoopbackHost(const QString& host) {
  if (host == u"localhost") return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

// https always; plain http only where the tests run their servers.
bool isAllowedBase(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == u"https") return true;
  return VELLORA_LOOPBACK_HTTP && url.scheme() == u"http" && isLoopbackHost(url.host());
}

int defaultPortOf(const QUrl& url) {
  return url.port(url.scheme() == u"https" ? 443 : url.scheme() == u"http" ? 80 : -1);
}

bool isSameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         defaultPortOf(a) == defaultPortOf(b);
}

// Replacing in place keeps a parameter's first position: a=1&b=2 with a=3 put on top gives
// a=3&b=2. It also means a name repeated in the path keeps only its last value.
void putQueryItem(QueryMap& items, const QString& name, const QString& value) {
  for (auto& [existing, existingValue] : items) {
    if (existing == name) {
      existingValue = value;
      return;
    }
  }
  items.emplace_back(name, value);
}

// Qt reports an answer of 400 and above as an error of its own (400 as an invalid operation,
// 407 as a proxy error, 5xx as server errors): with a status, anything but a network-layer
// failure (codes below 100) is the answer itself and is read.
bool isAnswerStatusError(QNetworkReply::NetworkError code) {
  return code >= 100;
}

// A 404 comes with a Qt error of 100 or above and a status, so it passes as an answer. A
// connection lost midway has a code below 100 and throws, even if a 200 had already arrived.
void throwIfTransportFailure(const QNetworkReply& reply) {
  const QNetworkReply::NetworkError code = reply.error();
  if (code == QNetworkReply::NoError) return;
  if (isAnswerStatusError(code) &&
      reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
    return;
  }
  throw HttpTransportException(code);
}

QCoro::Task<QByteArray> readReplyBody(std::shared_ptr<QNetworkReply> reply,
                                      std::chrono::milliseconds timeout) {
  // A finished reply never emits finished again; waiting for it here would last until the
  // time-out.
  if (!reply->isFinished()) {
    auto finishing = qCoro(reply.get(), &QNetworkReply::finished, timeout);
    const auto finished = co_await std::move(finishing);
    if (!finished) {
      reply->abort();
      throw HttpTimeoutException();
    }
  }
  throwIfTransportFailure(*reply);
  co_return reply->readAll();
}

}  // namespace

QString SyncHttpClient::configuredBaseUrl() {
  return QStringLiteral(VELLORA_CLOUD_API_BASE_URL);
}

SyncHttpClient::SyncHttpClient(QString baseUrl, QList<QSslCertificate> trustedCas)
    : baseUrl_(std::move(baseUrl)), trustedCas_(std::move(trustedCas)) {
  if (baseUrl_.endsWith(u'/')) baseUrl_.chop(1);
  if (!isAllowedBase(QUrl(baseUrl_))) {
    throw std::invalid_argument("the cloud API base URL must be https");
  }
}

SyncHttpClient::~SyncHttpClient() = default;

QUrl SyncHttpClient::buildUri(const QString& path, const QueryMap& query) const {
  QUrl url(baseUrl_ + path);
  if (query.empty()) return url;
  QueryMap merged;
  // Names are compared decoded, so one escaped in the path still matches the same name given in
  // `query`.
  for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
    putQueryItem(merged, name, value);
  }
  for (const auto& [name, value] : query) putQueryItem(merged, name, value);
  QByteArray encoded;
  for (const auto& [name, value] : merged) {
    if (!encoded.isEmpty()) encoded += '&';
    // Encoding each part keeps '&', '=' and '+' inside a value from being read as separators or
    // spaces: "a+b" is sent as a%2Bb.
    encoded += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
  }
  url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
  return url;
}

PreparedRequest SyncHttpClient::prepare(const QByteArray& method, const QString& path,
                                        const SendOptions& options) const {
  PreparedRequest prepared{method, QNetworkRequest(buildUri(path, options.query)), std::nullopt};
  QNetworkRequest& request = prepared.request;
  request.setRawHeader("Accept", "application/json");
  if (options.token) request.setRawHeader("Authorization", "Bearer " + options.token->toUtf8());
  if (options.body) {
    request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    prepared.body = kit::encodeJson(*options.body).toUtf8();
  }
  return prepared;
}

QCoro::Task<kit::JsonObject> SyncHttpClient::send(QByteArray method, QString path,
                                                  SendOptions options) {
  PreparedRequest request = prepare(method, path, options);
  auto sending = sendWithTimeout(std::move(request), options.timeout);
  const HttpResponse response = co_await std::move(sending);
  // Decoding comes before the status check because the exception takes its details from the body;
  // for an error status decodeBody always yields an object, so an unreadable error page still ends
  // as SyncApiException.
  kit::JsonObject body = decodeBody(response);
  if (response.status > 399) {
    throw sync::SyncApiException::fromResponse(response.status, body, response.headers);
  }
  co_return body;
}

QCoro::Task<HttpResponse> SyncHttpClient::sendWithTimeout(
    PreparedRequest request, std::optional<std::chrono::milliseconds> timeout) {
  // The same limit is spent twice, so with the default a request may take up to about 60 s: 30 for
  // the head and 30 for the body.
  const std::chrono::milliseconds limit = timeout.value_or(kDefaultTimeout);
  std::exception_ptr failure;
  try {
    auto streaming = sendStreamed(std::move(request), limit);
    StreamedResponse streamed = co_await std::move(streaming);
    auto reading = streamed.readBody(limit);
    QByteArray body = co_await std::move(reading);
    co_return HttpResponse{streamed.status, std::move(streamed.headers), std::move(body)};
  } catch (...) {
    failure = std::current_exception();
  }
  // Throws in either case: the converted failure, or the original one raised again from inside
  // toSyncNetworkException.
  std::rethrow_exception(toSyncNetworkException(failure));
}

QCoro::Task<StreamedResponse> SyncHttpClient::sendStreamed(PreparedRequest prepared,
                                                           std::chrono::milliseconds timeout) {
  QNetworkRequest request = prepared.request;
  // Under this policy Qt holds a redirect until redirectAllowed is emitted, which is what lets
  // followSameOriginOnly decide.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::UserVerifiedRedirectPolicy);
  if (!trustedCas_.isEmpty()) {
    QSslConfiguration ssl = request.sslConfiguration();
    ssl.setCaCertificates(trustedCas_);
    request.setSslConfiguration(ssl);
  }
  QNetworkReply* sent = prepared.body
                            ? network_.sendCustomRequest(request, prepared.method, *prepared.body)
                            : network_.sendCustomRequest(request, prepared.method);
  // The coroutine can resume inside a signal of this very reply, so the reply must not be deleted
  // on the spot; deleteLater waits for the event loop.
  const std::shared_ptr<QNetworkReply> reply(sent, [](QNetworkReply* r) { r->deleteLater(); });
  // Connected before the first co_await, while the event loop has had no chance to deliver a
  // redirect.
  followSameOriginOnly(sent);

  ReplyWatch watch(sent);
  auto waiting = qCoro(&watch, &ReplyWatch::settled, timeout);
  const auto settled = co_await std::move(waiting);
  if (!settled) {
    reply->abort();
    throw HttpTimeoutException();
  }
  // The watch also settles when the reply ends without a head, so the error has to be checked
  // before the status is read.
  throwIfTransportFailure(*reply);
  StreamedResponse streamed;
  streamed.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  streamed.headers = reply->rawHeaderPairs();
  streamed.readBody = [reply](std::chrono::milliseconds limit) {
    return readReplyBody(reply, limit);
  };
  co_return streamed;
}

void SyncHttpClient::followSameOriginOnly(QNetworkReply* reply) const {
  // Taken once at the start, because reply->url() moves along with each redirect followed. A
  // relative target is resolved against the current URL but compared with this first origin.
  const QUrl origin = reply->url();
  QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, origin](const QUrl& target) {
    if (isSameOrigin(origin, reply->url().resolved(target))) {
      emit reply->redirectAllowed();
      return;
    }
    // The Bearer token and the body stay with the service's own origin.
    core::logLine(u"nuvem", QStringLiteral("redirecionamento para outra origem não seguido"));
    // Ends the reply with OperationCanceledError, a code below 100, so the waiting sendStreamed
    // throws rather than handing out the redirect as an answer.
    reply->abort();
  });
}

kit::JsonObject SyncHttpClient::decodeBody(const HttpResponse& response) {
  if (response.body.isEmpty()) return {};
  bool formatError = false;
  kit::JsonValue value;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder works only when its result is turned into a QString, so hasError() means something
  // only after this line. Being stateless, it counts a character cut off at the end as an error.
  const QString text = utf8.decode(response.body);
  if (utf8.hasError()) {
    formatError = true;
  } else {
    try {
      value = database::parseJson(text);
    } catch (const database::JsonFormatException&) {
      formatError = true;
    }
  }
  if (!formatError) {
    // Valid JSON of another kind, such as [1], fails here and is treated like broken text. An HTML
    // page with status 502 thus gives the "internal" object, and with status 200 it raises.
    if (const auto* object = std::get_if<kit::JsonObject>(&value.data())) return *object;
  }
  if (response.status > 399) {
    return {{"error", "internal"}, {"message", "bad_response"}};
  }
  throw sync::SyncNetworkException(QStringLiteral("bad_response"));
}

}  // namespace vellora::cloud
