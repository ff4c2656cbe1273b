#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace fakecloud {

// Where the object store listens and the keys it accepts (path-style buckets).
struct StorageConfig {
  QUrl endpoint;  // "https://127.0.0.1:port"
  QString bucket;
  QString accessKey;
  QString secretKey;
  QString region = QStringLiteral("us-east-1");
};

// A URL signed with AWS Signature Version 4 in its query (host the only signed header, the
// payload unsigned), valid for expiresSeconds from nowMs.
QUrl presignUrl(const StorageConfig& storage, const QByteArray& method, const QString& key,
                qint64 nowMs, int expiresSeconds,
                const QList<QPair<QString, QString>>& extraQuery = {});

// RFC 3986 encoding as Signature Version 4 wants it; "/" kept when keepSlash.
QByteArray sigV4Encode(const QString& text, bool keepSlash);

}  // namespace fakecloud
