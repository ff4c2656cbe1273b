#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace fakecloud {

// Where the object store listens and the keys it accepts (path-style buckets).
struct StorageConfig {
  QUrl endpoint;  // "https://127.0.0.1:port": the checking pass-through the clients see
  QString bucket;
  QString accessKey;
  QString secretKey;
  QString region = QStringLiteral("us-east-1");
};

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// A URL signed with AWS Signature Version 4 in its query (host the only signed header, the
// payload unsigned), valid for expiresSeconds from nowMs.
QUrl presignUrl(const StorageConfig& storage, const QByteArray& method, const QString& key,
                qint64 nowMs, int expiresSeconds,
                const QList<QPair<QString, QString>>& extraQuery = {});

// The headers that sign a request in the Authorization form: x-amz-date, x-amz-content-sha256
// (the payload's SHA-256, or UNSIGNED-PAYLOAD when payloadSha256 is empty) and Authorization,
// over host and every header given.
HeaderList signedHeaders(const StorageConfig& storage, const QByteArray& method, const QUrl& url,
                         const HeaderList& headers, const QByteArray& payloadSha256, qint64 nowMs);

// RFC 3986 encoding as Signature Version 4 wants it; "/" kept when keepSlash.
QByteArray sigV4Encode(const QString& text, bool keepSlash);

// The pieces both the signers and the checking pass-through compute.
namespace sigv4 {
// The canonical URI of a percent-encoded path: each segment decoded, then encoded again.
QByteArray canonicalUri(const QByteArray& rawPath);
// name=value pairs, both encoded, sorted; skip names the signature itself.
QByteArray canonicalQuery(const QList<QPair<QString, QString>>& decodedItems,
                          const QString& skip = QStringLiteral("X-Amz-Signature"));
QByteArray signature(const QString& secretKey, const QByteArray& amzDate, const QString& region,
                     const QByteArray& canonicalRequest);
}  // namespace sigv4

}  // namespace fakecloud
