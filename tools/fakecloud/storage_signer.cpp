#include "tools/fakecloud/storage_signer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>

#include <algorithm>

namespace fakecloud {

namespace {
QByteArray hmac(const QByteArray& key, const QByteArray& data) {
  return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}
}  // namespace

QByteArray sigV4Encode(const QString& text, bool keepSlash) {
  const QByteArray utf8 = text.toUtf8();
  QByteArray out;
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    const bool unreserved = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                            (u >= '0' && u <= '9') || u == '-' || u == '_' || u == '.' ||
                            u == '~' || (keepSlash && u == '/');
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
    }
  }
  return out;
}

QUrl presignUrl(const StorageConfig& storage, const QByteArray& method, const QString& key,
                qint64 nowMs, int expiresSeconds,
                const QList<QPair<QString, QString>>& extraQuery) {
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC);
  const QByteArray amzDate = now.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
  const QByteArray day = amzDate.left(8);
  const QByteArray scope = day + '/' + storage.region.toLatin1() + "/s3/aws4_request";
  const QByteArray path =
      sigV4Encode(QLatin1Char('/') + storage.bucket + QLatin1Char('/') + key, true);
  QByteArray host = storage.endpoint.host().toLatin1();
  if (storage.endpoint.port() > 0) host += ':' + QByteArray::number(storage.endpoint.port());

  QList<QPair<QByteArray, QByteArray>> query = {
      {"X-Amz-Algorithm", "AWS4-HMAC-SHA256"},
      {"X-Amz-Credential",
       sigV4Encode(storage.accessKey + QLatin1Char('/') + QString::fromLatin1(scope), false)},
      {"X-Amz-Date", amzDate},
      {"X-Amz-Expires", QByteArray::number(expiresSeconds)},
      {"X-Amz-SignedHeaders", "host"},
  };
  for (const auto& [name, value] : extraQuery) {
    query.append({sigV4Encode(name, false), sigV4Encode(value, false)});
  }
  std::sort(query.begin(), query.end());
  QByteArray canonicalQuery;
  for (const auto& [name, value] : query) {
    if (!canonicalQuery.isEmpty()) canonicalQuery += '&';
    canonicalQuery += name + '=' + value;
  }
  const QByteArray canonicalRequest = method + '\n' + path + '\n' + canonicalQuery + '\n' +
                                      "host:" + host + "\n\nhost\nUNSIGNED-PAYLOAD";
  const QByteArray toSign =
      "AWS4-HMAC-SHA256\n" + amzDate + '\n' + scope + '\n' +
      QCryptographicHash::hash(canonicalRequest, QCryptographicHash::Sha256).toHex();
  QByteArray signingKey = hmac("AWS4" + storage.secretKey.toUtf8(), day);
  signingKey = hmac(signingKey, storage.region.toLatin1());
  signingKey = hmac(signingKey, "s3");
  signingKey = hmac(signingKey, "aws4_request");
  const QByteArray signature = hmac(signingKey, toSign).toHex();

  QUrl url = storage.endpoint;
  url.setPath(QString::fromLatin1(path), QUrl::TolerantMode);
  url.setQuery(QString::fromLatin1(canonicalQuery + "&X-Amz-Signature=" + signature),
               QUrl::TolerantMode);
  return url;
}

}  // namespace fakecloud
