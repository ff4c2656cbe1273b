/*
 * Both signing forms build a canonical GET request, hash it into a string to sign and sign that
 * with a key derived from the secret, sharing one final step. The header form signs four headers
 * and leaves the URL as it is; the query form signs only the host header and carries the rest in
 * the query, so the URL works alone. Host, path and query are all signed, so the URL must be final
 * before signing. The request time in the signed text must equal the one sent.
 */
#include "app/backup/transfer/storage_signing.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QTimeZone>

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vellora::backup {
namespace {

using SigningPairs = std::vector<std::pair<QByteArray, QByteArray>>;

const QByteArray kSigningAlgorithm = QByteArrayLiteral("AWS4-HMAC-SHA256");
const QByteArray kUnsignedPayload = QByteArrayLiteral("UNSIGNED-PAYLOAD");
const QByteArray kStorageService = QByteArrayLiteral("s3");

// Returns the 32 raw digest bytes, not hex, because the key derivation feeds each result in as the
// next key. Lengths are passed explicitly, so zero bytes inside a key do no harm.
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.constData()),
           static_cast<size_t>(data.size()), out, &length) == nullptr) {
    throw std::runtime_error("HMAC-SHA256 failed");
  }
  return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length));
}

QByteArray sha256Hex(const QByteArray& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.constData(), static_cast<size_t>(data.size()), out, &length, EVP_sha256(),
                 nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(length)).toHex();
}

// The URL's own parameters, percent-decoded; "+" stays "+".
SigningPairs decodedQueryPairs(const QUrl& url) {
  SigningPairs pairs;
  // The query is split while still encoded and decoded only afterwards, so an escaped separator
  // stays inside its value: "a=1%262" is the one pair "a" and "1&2".
  const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
  for (const QByteArray& item : query.split('&')) {
    if (item.isEmpty()) continue;
    // Only the first "=" separates: "a=b=c" gives "a" and "b=c". A bare "flag" gets an empty value
    // and is later written as "flag=".
    const qsizetype equals = item.indexOf('=');
    const QByteArray name = equals < 0 ? item : item.left(equals);
    const QByteArray value = equals < 0 ? QByteArray() : item.mid(equals + 1);
    pairs.emplace_back(QByteArray::fromPercentEncoding(name),
                       QByteArray::fromPercentEncoding(value));
  }
  return pairs;
}

QByteArray canonicalQueryOf(const SigningPairs& decoded) {
  SigningPairs encoded;
  encoded.reserve(decoded.size());
  for (const auto& [name, value] : decoded) {
    encoded.emplace_back(sigv4::encodeBytes(name), sigv4::encodeBytes(value));
  }
  // Sorting comes after encoding because the signature needs the order of the encoded text. The
  // two can differ: "~" sorts before the byte C3 when decoded, but "%C3" sorts before "~". Equal
  // names are ordered by value.
  std::sort(encoded.begin(), encoded.end());
  QByteArray out;
  for (const auto& [name, value] : encoded) {
    if (!out.isEmpty()) out += '&';
    out += name + '=' + value;
  }
  return out;
}

// For example "20250307/eu-west-1/s3/aws4_request". Date, region and service must be the ones the
// signing key was derived from, or the signature does not match.
QByteArray credentialScope(const QByteArray& dateStamp, const QString& region) {
  return dateStamp + '/' + region.toUtf8() + '/' + kStorageService + "/aws4_request";
}

sigv4::SigningTrace finishSigning(QByteArray canonicalRequest, const QByteArray& requestTime,
                                  const QString& region, const QString& secretAccessKey) {
  // "20250307T091502Z" gives "20250307". Cutting the day out of the request time keeps the two in
  // step around midnight.
  const QByteArray dateStamp = requestTime.left(8);
  sigv4::SigningTrace trace;
  trace.stringToSign = kSigningAlgorithm + '\n' + requestTime + '\n' +
                       credentialScope(dateStamp, region) + '\n' + sha256Hex(canonicalRequest);
  // The request may be moved only now, after its hash has been taken above.
  trace.canonicalRequest = std::move(canonicalRequest);
  trace.signature =
      hmacSha256(sigv4::signingKey(secretAccessKey, dateStamp, region, kStorageService),
                 trace.stringToSign)
          .toHex();
  return trace;
}

// Trimmed, inner runs of white space collapsed to one blank.
QByteArray headerValueOf(const QString& value) {
  return value.simplified().toUtf8();
}

}  // namespace

QString storageObjectKey(const MediaReadCredential& credential, MediaObjectKind kind,
                         const QString& contentId) {
  return credential.prefix + objectCode(kind) + u'/' + contentId;
}

QUrl storageObjectUri(const MediaReadCredential& credential, const QString& objectKey) {
  QUrl url = credential.endpoint;
  // DecodedMode takes the key literally: a "%" or "?" in it is escaped instead of being read as an
  // escape or as the start of the query.
  url.setPath(u'/' + credential.bucket + u'/' + objectKey, QUrl::DecodedMode);
  // A query on the endpoint would otherwise be sent and signed with every object.
  url.setQuery(QString());
  url.setFragment(QString());
  return url;
}

MediaHeaders signedGetHeaders(const QString& accessKeyId, const QDateTime& now,
                              const QString& region, const QString& secretAccessKey,
                              const QString& sessionToken, const QUrl& url) {
  const sigv4::SigningTrace trace =
      sigv4::headerSigning(now, region, secretAccessKey, sessionToken, url);
  // Formatted a second time from the same `now`, so it equals the time inside the signature.
  // Reading a clock here instead could break that.
  const QByteArray requestTime = sigv4::longTime(now);
  MediaHeaders headers;
  headers.insert(QStringLiteral("host"), QString::fromUtf8(sigv4::hostValue(url)));
  headers.insert(QStringLiteral("x-amz-content-sha256"), QString::fromLatin1(kUnsignedPayload));
  headers.insert(QStringLiteral("x-amz-date"), QString::fromLatin1(requestTime));
  headers.insert(QStringLiteral("x-amz-security-token"), sessionToken);
  // The SignedHeaders list must name the same headers in the same order as the canonical request
  // in headerSigning; a header added to one has to be added to the other.
  headers.insert(
      QStringLiteral("authorization"),
      QString::fromUtf8(kSigningAlgorithm + " Credential=" + accessKeyId.toUtf8() + '/' +
                        credentialScope(requestTime.left(8), region) +
                        ", SignedHeaders=host;x-amz-content-sha256;x-amz-date;x-amz-security-"
                        "token, Signature=" +
                        trace.signature));
  return headers;
}

QUrl presignGetUrl(const QString& accessKeyId, std::chrono::milliseconds lifetime,
                   const QDateTime& now, const QString& region, const QString& secretAccessKey,
                   const QString& sessionToken, const QUrl& url) {
  // Part seconds are dropped: 90500 ms is signed as 90, and anything below 1000 ms as 0.
  const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(lifetime).count();
  QUrl signedUrl;
  sigv4::querySigning(accessKeyId, seconds, now, region, secretAccessKey, sessionToken, url,
                      &signedUrl);
  return signedUrl;
}

namespace sigv4 {

QByteArray longTime(const QDateTime& now) {
  // The "Z" in the format is a quoted literal, so the conversion to UTC has to come first:
  // 10:15:02 at +01:00 becomes "091502Z".
  return now.toTimeZone(QTimeZone::utc())
      .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
      .toLatin1();
}

QByteArray encodeBytes(const QByteArray& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  QByteArray out;
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    // `char` may be signed, and a negative value would index outside kHex. As unsigned, the byte
    // C3 splits into 12 and 3 and gives "%C3".
    const auto b = static_cast<unsigned char>(c);
    const bool kept = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                      b == '-' || b == '.' || b == '_' || b == '~';
    if (kept) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

QByteArray canonicalPath(const QUrl& url) {
  const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
  if (path.isEmpty()) return QByteArrayLiteral("/");
  // Splitting before decoding keeps an escaped slash within its segment: "/b/x%2Fy" comes out
  // unchanged instead of gaining a segment. The leading "/" yields an empty first segment, which
  // the join turns back into "/".
  QByteArrayList segments = path.split('/');
  for (QByteArray& segment : segments) {
    segment = encodeBytes(QByteArray::fromPercentEncoding(segment));
  }
  return segments.join('/');
}

QByteArray canonicalQuery(const QUrl& url) {
  return canonicalQueryOf(decodedQueryPairs(url));
}

QByteArray hostValue(const QUrl& url) {
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  // QUrl gives an IPv6 host without its brackets; they are put back so that its colons cannot be
  // confused with the one before the port.
  if (host.contains(':')) host = '[' + host + ']';
  const int port = url.port();
  const QString scheme = url.scheme().toLower();
  // Under https, port 443 is left out and 9000 is appended. Other schemes have no default here, so
  // an explicit port is kept.
  const int defaultPort = scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1;
  if (port != -1 && port != defaultPort) host += ':' + QByteArray::number(port);
  return host;
}

QByteArray signingKey(const QString& secretAccessKey, const QByteArray& dateStamp,
                      const QString& region, const QByteArray& service) {
  // Each digest becomes the key of the next step, which ties the final key to one day, one region
  // and one service.
  const QByteArray date = hmacSha256("AWS4" + secretAccessKey.toUtf8(), dateStamp);
  const QByteArray inRegion = hmacSha256(date, region.toUtf8());
  const QByteArray inService = hmacSha256(inRegion, service);
  return hmacSha256(inService, QByteArrayLiteral("aws4_request"));
}

SigningTrace headerSigning(const QDateTime& now, const QString& region,
                           const QString& secretAccessKey, const QString& sessionToken,
                           const QUrl& url) {
  const QByteArray requestTime = longTime(now);
  // The header lines stand in alphabetical order, each ending in a newline. The further newline
  // added after them in the request forms the blank line before the list of signed names.
  const QByteArray canonicalHeaders =
      "host:" + headerValueOf(QString::fromUtf8(hostValue(url))) +
      "\nx-amz-content-sha256:" + kUnsignedPayload + "\nx-amz-date:" + requestTime +
      "\nx-amz-security-token:" + headerValueOf(sessionToken) + '\n';
  QByteArray request =
      "GET\n" + canonicalPath(url) + '\n' + canonicalQuery(url) + '\n' + canonicalHeaders + '\n' +
      "host;x-amz-content-sha256;x-amz-date;x-amz-security-token\n" + kUnsignedPayload;
  return finishSigning(std::move(request), requestTime, region, secretAccessKey);
}

SigningTrace querySigning(const QString& accessKeyId, qint64 lifetimeSeconds, const QDateTime& now,
                          const QString& region, const QString& secretAccessKey,
                          const QString& sessionToken, const QUrl& url, QUrl* signedUrl) {
  const QByteArray requestTime = longTime(now);
  // Parameters the URL already has are kept and signed with the new ones. The order of adding does
  // not matter, since canonicalQueryOf sorts them.
  SigningPairs pairs = decodedQueryPairs(url);
  pairs.emplace_back("X-Amz-Algorithm", kSigningAlgorithm);
  pairs.emplace_back("X-Amz-Credential",
                     accessKeyId.toUtf8() + '/' + credentialScope(requestTime.left(8), region));
  pairs.emplace_back("X-Amz-Date", requestTime);
  pairs.emplace_back("X-Amz-Expires", QByteArray::number(lifetimeSeconds));
  pairs.emplace_back("X-Amz-SignedHeaders", "host");
  pairs.emplace_back("X-Amz-Security-Token", sessionToken.toUtf8());
  // This one string goes both into the signed request and into the finished URL, so the two cannot
  // differ.
  const QByteArray query = canonicalQueryOf(pairs);
  QByteArray request = "GET\n" + canonicalPath(url) + '\n' + query + "\nhost:" + hostValue(url) +
                       "\n\nhost\n" + kUnsignedPayload;
  SigningTrace trace = finishSigning(std::move(request), requestTime, region, secretAccessKey);
  if (signedUrl != nullptr) {
    *signedUrl = url;
    // The signature cannot cover itself, so it is appended after signing, outside the sorted part.
    // Its hex digits need no encoding.
    signedUrl->setQuery(QString::fromLatin1(query + "&X-Amz-Signature=" + trace.signature),
                        QUrl::StrictMode);
  }
  return trace;
}

}  // namespace sigv4
}  // namespace vellora::backup
