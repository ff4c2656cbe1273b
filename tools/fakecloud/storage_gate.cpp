/*
 * Puts an HTTPS endpoint on the loopback address in front of the object store and checks AWS
 * Signature Version 4 there. dispatch() takes each exchange, derives the account from the path and
 * has verify() judge the request; what passes goes through the server's runWithFaults() to
 * forward(), which relays it without its signature and copies the answer back. verify() knows only
 * credentials given to addCredential() before, and url() has a real port only once listen() has
 * succeeded.
 */
#include "tools/fakecloud/storage_gate.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include "tools/fakecloud/cloud_server.h"
#include "tools/fakecloud/storage_signer.h"

namespace fakecloud {

namespace {
// Applies to requests signed in the Authorization header; presigned URLs carry their own lifetime
// in X-Amz-Expires.
constexpr qint64 kAllowedSkewMs = 15 * 60 * 1000;

// Host, length and connection belong to the new upstream request, and the signature headers have
// served their purpose once verify() has passed. Accept-Encoding stays out so that Qt negotiates
// compression itself and unpacks the body; with the header set by hand it would leave the body
// packed.
const QStringList kNotForwarded = {
    QStringLiteral("host"),
    QStringLiteral("authorization"),
    QStringLiteral("connection"),
    QStringLiteral("content-length"),
    QStringLiteral("accept-encoding"),
    QStringLiteral("expect"),
    QStringLiteral("x-amz-date"),
    QStringLiteral("x-amz-content-sha256"),
    QStringLiteral("x-amz-security-token"),
};

std::optional<qint64> parseAmzDate(const QString& text) {
  QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
  if (!time.isValid()) return std::nullopt;
  // The parsed time counts as local at first. Changing the spec keeps the clock reading, so 03:00
  // stays 03:00 but now means UTC; otherwise the result would be off by the machine's zone offset.
  time.setTimeSpec(Qt::UTC);
  return time.toMSecsSinceEpoch();
}

QByteArray canonicalHeaderValue(const QByteArray& value) {
  // Signature Version 4 signs header values trimmed and with inner runs of spaces collapsed: "  a
  // b " counts as "a b".
  return value.simplified();
}
}  // namespace

StorageGate::StorageGate(CloudServer& server, QUrl upstream, const QSslConfiguration& upstreamTls,
                         QObject* parent)
    : QObject(parent), server_(server), upstream_(std::move(upstream)), upstreamTls_(upstreamTls) {
  network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

bool StorageGate::listen(const QSslConfiguration& tls) {
  listener_ = new HttpServer([this](const ExchangePtr& e) { dispatch(e); }, this);
  // Port 0 lets the system pick a free port, which url() then reports.
  return listener_->listen(QHostAddress::LocalHost, 0, tls);
}

QString StorageGate::url() const {
  return QStringLiteral("https://127.0.0.1:%1").arg(listener_ ? listener_->port() : 0);
}

void StorageGate::addCredential(const StorageCredential& credential) {
  // A credential with an access key already known replaces the earlier one.
  credentials_.insert(credential.accessKey, credential);
}

HttpResponse StorageGate::s3Error(int status, const QString& code, const QString& message) {
  HttpResponse response = HttpResponse::empty(status);
  response.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code.toUtf8() +
                  "</Code><Message>" + message.toUtf8() + "</Message></Error>";
  response.setHeader("content-type", "application/xml");
  return response;
}

// Returns the refusal, or nothing when the request may pass. The first failing check decides the
// error code: form and time, scope, access key, expiry, session token, permissions, and the
// signature last. An expired credential therefore answers ExpiredToken even if its signature is
// wrong as well.
std::optional<HttpResponse> StorageGate::verify(const HttpRequest& request, qint64 nowMs) const {
  const bool byQuery = request.query.hasQueryItem(QStringLiteral("X-Amz-Algorithm"));
  const QByteArray authorization = request.header("authorization");
  if (!byQuery && authorization.isEmpty()) {
    return s3Error(403, QStringLiteral("AccessDenied"), QStringLiteral("Access Denied"));
  }
  if (byQuery && !authorization.isEmpty()) {
    return s3Error(400, QStringLiteral("InvalidArgument"),
                   QStringLiteral("Only one auth mechanism allowed"));
  }
  auto item = [&](const char* name) {
    return request.query.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
  };
  QString credential, amzDate, signedNames, signatureGiven, token;
  QByteArray payloadHash;
  const QString malformed = byQuery ? QStringLiteral("AuthorizationQueryParametersError")
                                    : QStringLiteral("AuthorizationHeaderMalformed");
  if (byQuery) {
    if (item("X-Amz-Algorithm") != QLatin1String("AWS4-HMAC-SHA256")) {
      return s3Error(400, malformed, QStringLiteral("Unsupported algorithm"));
    }
    credential = item("X-Amz-Credential");
    amzDate = item("X-Amz-Date");
    signedNames = item("X-Amz-SignedHeaders");
    signatureGiven = item("X-Amz-Signature");
    token = item("X-Amz-Security-Token");
    bool ok = false;
    const int expires = item("X-Amz-Expires").toInt(&ok);
    const std::optional<qint64> signedAt = parseAmzDate(amzDate);
    // 604800 seconds are seven days, the longest life S3 gives a presigned URL. The date is tested
    // here too, as the next check dereferences it.
    if (!ok || expires < 1 || expires > 604800 || !signedAt) {
      return s3Error(400, malformed, QStringLiteral("Bad X-Amz-Date or X-Amz-Expires"));
    }
    // With X-Amz-Expires at 3600 the URL works up to and including 3,600,000 ms after its signing
    // time.
    if (nowMs > *signedAt + qint64(expires) * 1000) {
      return s3Error(403, QStringLiteral("AccessDenied"), QStringLiteral("Request has expired"));
    }
    // A presigned URL is usually made before its body is known, so the payload counts as unsigned
    // unless a header names a hash.
    payloadHash = request.headers.value("x-amz-content-sha256", "UNSIGNED-PAYLOAD");
  } else {
    static const QRegularExpression kHeader(
        QStringLiteral("^AWS4-HMAC-SHA256 Credential=([^,\\s]+),\\s*SignedHeaders=([^,\\s]+),\\s*"
                       "Signature=([0-9a-f]{64})$"));
    const QRegularExpressionMatch match = kHeader.match(QString::fromLatin1(authorization));
    if (!match.hasMatch()) return s3Error(400, malformed, QStringLiteral("Bad Authorization"));
    credential = match.captured(1);
    signedNames = match.captured(2);
    signatureGiven = match.captured(3);
    amzDate = QString::fromLatin1(request.header("x-amz-date"));
    token = QString::fromLatin1(request.header("x-amz-security-token"));
    const std::optional<qint64> signedAt = parseAmzDate(amzDate);
    // The difference counts both ways, so a client clock running ahead is refused like one running
    // behind.
    if (!signedAt || qAbs(nowMs - *signedAt) > kAllowedSkewMs) {
      return s3Error(403, QStringLiteral("RequestTimeTooSkewed"),
                     QStringLiteral("The difference between the request time and the current "
                                    "time is too large"));
    }
    payloadHash = request.header("x-amz-content-sha256");
    if (payloadHash.isEmpty()) {
      return s3Error(400, QStringLiteral("InvalidRequest"),
                     QStringLiteral("Missing required header x-amz-content-sha256"));
    }
    // The declared hash becomes part of the signed text below, and this comparison ties it to the
    // body that really arrived. toHex() writes lower case, so the header has to as well.
    if (payloadHash != "UNSIGNED-PAYLOAD" &&
        payloadHash != QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toHex()) {
      return s3Error(400, QStringLiteral("XAmzContentSHA256Mismatch"),
                     QStringLiteral("The provided x-amz-content-sha256 header does not match"));
    }
    if (!token.isEmpty() &&
        !signedNames.split(QLatin1Char(';')).contains(QStringLiteral("x-amz-security-token"))) {
      return s3Error(403, QStringLiteral("AccessDenied"),
                     QStringLiteral("x-amz-security-token must be signed"));
    }
  }
  const QStringList scope = credential.split(QLatin1Char('/'));
  // The scope reads key/yyyyMMdd/region/s3/aws4_request, which splits into five parts. Its day has
  // to be the first eight characters of the request's own date.
  if (scope.size() != 5 || scope[1] != amzDate.left(8) || scope[2] != server_.storage().region ||
      scope[3] != QLatin1String("s3") || scope[4] != QLatin1String("aws4_request")) {
    return s3Error(400, malformed, QStringLiteral("Bad credential scope"));
  }
  const auto found = credentials_.constFind(scope[0]);
  if (found == credentials_.constEnd()) {
    return s3Error(403, QStringLiteral("InvalidAccessKeyId"),
                   QStringLiteral("The AWS Access Key Id you provided does not exist"));
  }
  const StorageCredential& key = *found;
  // Clients take a 403 for an expired credential as the sign to fetch a fresh one.
  if (key.expiresAtMs > 0 && nowMs > key.expiresAtMs) {
    return s3Error(403, QStringLiteral("ExpiredToken"),
                   QStringLiteral("The provided token has expired"));
  }
  // Works in both directions: a temporary credential needs its token, and a credential without one
  // must not be sent with a token.
  if (token != key.sessionToken) {
    return s3Error(403, QStringLiteral("InvalidToken"),
                   QStringLiteral("The provided token is malformed or otherwise invalid"));
  }
  if (key.readOnly && request.method != "GET" && request.method != "HEAD") {
    return s3Error(403, QStringLiteral("AccessDenied"), QStringLiteral("Access Denied"));
  }
  // A read credential reaches its own account's keys only, dot segments included.
  if (!key.prefix.isEmpty() &&
      (!request.path.startsWith(QLatin1Char('/') + server_.storage().bucket + QLatin1Char('/') +
                                key.prefix) ||
       request.path.split(QLatin1Char('/')).contains(QStringLiteral("..")))) {
    return s3Error(403, QStringLiteral("AccessDenied"), QStringLiteral("Access Denied"));
  }
  const QStringList names = signedNames.split(QLatin1Char(';'));
  if (!names.contains(QStringLiteral("host"))) {
    return s3Error(400, malformed, QStringLiteral("host must be signed"));
  }
  QByteArray canonicalHeaders;
  // The headers enter in the order of the client's SignedHeaders list, because that same list is
  // part of the text that was signed.
  for (const QString& name : names) {
    canonicalHeaders += name.toLatin1() + ':' +
                        canonicalHeaderValue(request.header(name.toLower().toLatin1())) + '\n';
  }
  // The client signed the path in its encoded form, so the raw path goes in, not the decoded one.
  // Each header line already ends in a newline, so the extra one after them makes the blank line
  // the format asks for.
  const QByteArray canonicalRequest =
      request.method + '\n' + sigv4::canonicalUri(request.rawPath) + '\n' +
      sigv4::canonicalQuery(request.query.queryItems(QUrl::FullyDecoded)) + '\n' +
      canonicalHeaders + '\n' + signedNames.toLatin1() + '\n' + payloadHash;
  const QByteArray expected = sigv4::signature(key.secretKey, amzDate.toLatin1(),
                                               server_.storage().region, canonicalRequest);
  if (expected != signatureGiven.toLatin1()) {
    return s3Error(403, QStringLiteral("SignatureDoesNotMatch"),
                   QStringLiteral("The request signature we calculated does not match the "
                                  "signature you provided"));
  }
  return std::nullopt;
}

void StorageGate::dispatch(const ExchangePtr& exchange) {
  const HttpRequest& request = exchange->request();
  auto call = std::make_shared<Call>();
  call->exchange = exchange;
  call->server = &server_;
  call->storage = true;
  call->routeName = QStringLiteral("STORAGE ") + QString::fromLatin1(request.method);
  // "/<bucket>/<account>/...": the account owns the key.
  const QString owner = request.path.section(QLatin1Char('/'), 2, 2);
  // An unknown owner leaves the account empty, but the request is still verified and answered.
  if (server_.state().account(owner)) call->accountId = owner;
  // Signatures are judged by the machine's clock, not by the per-account clock that the sign-in
  // routes use.
  if (auto refused = verify(request, QDateTime::currentMSecsSinceEpoch())) {
    call->reply(*refused);
    return;
  }
  // Faults come into play only for requests that verify() let through; a refused one has been
  // answered already.
  server_.runWithFaults(call, [this](const CallPtr& c) { forward(c); });
}

void StorageGate::forward(const CallPtr& call) {
  const HttpRequest& request = call->request();
  QUrlQuery query;
  // The signing parameters are dropped, while others such as partNumber and uploadId have to reach
  // the store. Names and values stay encoded on the way, so an escaped "&" does not split a value.
  for (const auto& [name, value] : request.query.queryItems(QUrl::FullyEncoded)) {
    if (!name.startsWith(QLatin1String("x-amz-"), Qt::CaseInsensitive)) {
      query.addQueryItem(name, value);
    }
  }
  QUrl target = upstream_;
  // The raw path is already encoded, and TolerantMode passes its escapes on, so the store sees the
  // same key the client signed.
  target.setPath(QString::fromLatin1(request.rawPath), QUrl::TolerantMode);
  target.setQuery(query);
  QNetworkRequest upstream(target);
  upstream.setSslConfiguration(upstreamTls_);
  for (auto it = request.headers.begin(); it != request.headers.end(); ++it) {
    if (kNotForwarded.contains(QString::fromLatin1(it.key()))) continue;
    upstream.setRawHeader(it.key(), it.value());
  }
  QNetworkReply* reply = network_.sendCustomRequest(upstream, request.method, request.body);
  // The captured call keeps the exchange alive until the store has answered. With the gate as
  // context, the slot no longer runs once the gate is gone.
  connect(reply, &QNetworkReply::finished, this, [call, reply] {
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Any HTTP status, 404 and 500 included, is relayed as it is; only a reply without one, such
    // as a refused connection, turns into a 502.
    if (!status.isValid()) {
      call->reply(s3Error(502, QStringLiteral("BadGateway"), QStringLiteral("object store down")));
      return;
    }
    HttpResponse response = HttpResponse::empty(status.toInt());
    const bool head = call->request().method == "HEAD";
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
      const QByteArray lower = name.toLower();
      // Connection headers describe the upstream link only, and Content-Encoding no longer fits a
      // body that Qt has unpacked, nor does its length. For HEAD the length stays, because there
      // is no body and it is the only word on the object's size.
      if (lower == "connection" || lower == "keep-alive" || lower == "transfer-encoding" ||
          lower == "content-encoding" || (lower == "content-length" && !head)) {
        continue;
      }
      response.setHeader(lower, value);
    }
    response.body = reply->readAll();
    call->reply(response);
  });
}

}  // namespace fakecloud
