/*
 * Signs object store requests with AWS Signature Version 4, either in a URL's query (presignUrl)
 * or in request headers (signedHeaders). Both write the request as one canonical text, pass it to
 * sigv4::signature for a hex HMAC, then attach that result to the URL or headers. The checker of a
 * signature must rebuild the same text byte for byte, so encoding, sorting and header order matter
 * more here than anything else. No state is kept between calls, and the time comes from the
 * caller.
 */
#include "tools/fakecloud/storage_signer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QUrlQuery>

#include <algorithm>

namespace fakecloud {

namespace {
// Takes the key first, as the key chain in sigv4::signature reads, while Qt's call takes the
// message first.
QByteArray hmac(const QByteArray& key, const QByteArray& data) {
  return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

// UTC to the second: 0 gives 19700101T000000Z. The first eight characters are the day that scopeOf
// and the signing key use.
QByteArray amzDateOf(qint64 nowMs) {
  return QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC)
      .toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"))
      .toLatin1();
}

// QUrl::port() is -1 when the URL names no port, and then the host stands alone. The text has to
// equal the Host header that is sent, or the signature fails.
QByteArray hostOf(const QUrl& url) {
  QByteArray host = url.host().toLatin1();
  if (url.port() > 0) host += ':' + QByteArray::number(url.port());
  return host;
}

QByteArray scopeOf(const QByteArray& amzDate, const QString& region) {
  return amzDate.left(8) + '/' + region.toLatin1() + "/s3/aws4_request";
}
}  // namespace

QByteArray sigV4Encode(const QString& text, bool keepSlash) {
  const QByteArray utf8 = text.toUtf8();
  QByteArray out;
  for (const char c : utf8) {
    // Bytes above 0x7F can be negative as plain char, which would spoil both the range tests and
    // the hex digits.
    const auto u = static_cast<unsigned char>(c);
    const bool unreserved = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                            (u >= '0' && u <= '9') || u == '-' || u == '_' || u == '.' ||
                            u == '~' || (keepSlash && u == '/');
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      // The hex must be upper case and two digits wide: a newline becomes %0A, and "ü" becomes
      // %C3%BC, one escape for each UTF-8 byte.
      out += QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
    }
  }
  return out;
}

namespace sigv4 {

QByteArray canonicalUri(const QByteArray& rawPath) {
  QList<QByteArray> segments;
  // Splitting comes before decoding, so an encoded slash inside a segment stays data: "/b/x%2fy"
  // becomes "/b/x%2Fy", not a path of three segments. The empty first segment brings back the
  // leading slash.
  for (const QByteArray& segment : rawPath.split('/')) {
    segments.append(sigV4Encode(QUrl::fromPercentEncoding(segment), false));
  }
  return segments.join('/');
}

QByteArray canonicalQuery(const QList<QPair<QString, QString>>& decodedItems, const QString& skip) {
  QList<QPair<QByteArray, QByteArray>> encoded;
  for (const auto& [name, value] : decodedItems) {
    if (name == skip) continue;
    encoded.append({sigV4Encode(name, false), sigV4Encode(value, false)});
  }
  // Sorted after encoding, since the order is that of the encoded bytes; items of the same name
  // are ordered by value.
  std::sort(encoded.begin(), encoded.end());
  QByteArray out;
  for (const auto& [name, value] : encoded) {
    if (!out.isEmpty()) out += '&';
    out += name + '=' + value;
  }
  return out;
}

QByteArray signature(const QString& secretKey, const QByteArray& amzDate, const QString& region,
                     const QByteArray& canonicalRequest) {
  const QByteArray toSign =
      "AWS4-HMAC-SHA256\n" + amzDate + '\n' + scopeOf(amzDate, region) + '\n' +
      QCryptographicHash::hash(canonicalRequest, QCryptographicHash::Sha256).toHex();
  // Each step keys the next, so the final key holds for one day, region and service only. The day
  // must be the one in the scope above.
  QByteArray key = hmac("AWS4" + secretKey.toUtf8(), amzDate.left(8));
  key = hmac(key, region.toLatin1());
  key = hmac(key, "s3");
  key = hmac(key, "aws4_request");
  return hmac(key, toSign).toHex();
}

}  // namespace sigv4

QUrl presignUrl(const StorageConfig& storage, const QByteArray& method, const QString& key,
                qint64 nowMs, int expiresSeconds,
                const QList<QPair<QString, QString>>& extraQuery) {
  const QByteArray amzDate = amzDateOf(nowMs);
  const QByteArray path =
      sigV4Encode(QLatin1Char('/') + storage.bucket + QLatin1Char('/') + key, true);
  QList<QPair<QString, QString>> items = {
      {QStringLiteral("X-Amz-Algorithm"), QStringLiteral("AWS4-HMAC-SHA256")},
      {QStringLiteral("X-Amz-Credential"),
       storage.accessKey + QLatin1Char('/') +
           QString::fromLatin1(scopeOf(amzDate, storage.region))},
      {QStringLiteral("X-Amz-Date"), QString::fromLatin1(amzDate)},
      {QStringLiteral("X-Amz-Expires"), QString::number(expiresSeconds)},
      {QStringLiteral("X-Amz-SignedHeaders"), QStringLiteral("host")},
  };
  // Added before sorting and signing, so the extra items are covered by the signature too.
  items += extraQuery;
  const QByteArray query = sigv4::canonicalQuery(items);
  // The empty line after the host ends the header block; the signed header names and the payload
  // mark follow.
  const QByteArray canonicalRequest = method + '\n' + path + '\n' + query + '\n' +
                                      "host:" + hostOf(storage.endpoint) +
                                      "\n\nhost\nUNSIGNED-PAYLOAD";
  const QByteArray signature =
      sigv4::signature(storage.secretKey, amzDate, storage.region, canonicalRequest);
  QUrl url = storage.endpoint;
  // The path is already percent-encoded. The default mode would encode each "%" again as "%25",
  // and the URL would no longer match what was signed.
  url.setPath(QString::fromLatin1(path), QUrl::TolerantMode);
  url.setQuery(QString::fromLatin1(query + "&X-Amz-Signature=" + signature), QUrl::TolerantMode);
  return url;
}

HeaderList signedHeaders(const StorageConfig& storage, const QByteArray& method, const QUrl& url,
                         const HeaderList& headers, const QByteArray& payloadSha256, qint64 nowMs) {
  const QByteArray amzDate = amzDateOf(nowMs);
  HeaderList all = headers;
  all.append({"x-amz-date", amzDate});
  // This must stay the last header appended before signing: the canonical request takes its
  // payload line from all.last().
  all.append({"x-amz-content-sha256",
              payloadSha256.isEmpty() ? QByteArray("UNSIGNED-PAYLOAD") : payloadSha256});
  // The host is signed but not returned, so the sender's own Host header must match the URL.
  HeaderList canonical{{"host", hostOf(url)}};
  for (const auto& [name, value] : all) canonical.append({name.toLower(), value.trimmed()});
  std::sort(canonical.begin(), canonical.end());
  QByteArray canonicalHeaders;
  QList<QByteArray> names;
  // One pass fills both the header block and the name list, which keeps them in the same order.
  for (const auto& [name, value] : canonical) {
    canonicalHeaders += name + ':' + value + '\n';
    names.append(name);
  }
  const QByteArray signedNames = names.join(';');
  const QUrlQuery query(url);
  const QByteArray canonicalRequest =
      method + '\n' + sigv4::canonicalUri(url.path(QUrl::FullyEncoded).toLatin1()) + '\n' +
      sigv4::canonicalQuery(query.queryItems(QUrl::FullyDecoded)) + '\n' + canonicalHeaders + '\n' +
      signedNames + '\n' + all.last().second;
  const QByteArray signature =
      sigv4::signature(storage.secretKey, amzDate, storage.region, canonicalRequest);
  all.append({"authorization", "AWS4-HMAC-SHA256 Credential=" + storage.accessKey.toUtf8() + '/' +
                                   scopeOf(amzDate, storage.region) +
                                   ", SignedHeaders=" + signedNames + ", Signature=" + signature});
  return all;
}

}  // namespace fakecloud
