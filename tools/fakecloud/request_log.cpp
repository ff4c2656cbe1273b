/*
 * Prepares what the request log shows, replacing secret values by "***". Queries and bodies are
 * masked by parameter name through isSecretName(), with form bodies taking the same path as
 * queries; headers have rules of their own. logEntryJson() copies an entry's fields unchanged, so
 * masking has to happen before the entry is filled.
 */
#include "tools/fakecloud/request_log.h"

#include <QJsonDocument>

namespace fakecloud {

namespace {
constexpr qsizetype kMaxLoggedBody = 64 * 1024;

// Any name containing one of the parts matches, in any case: "X-Amz-Signature" and "id_token", but
// also "code_challenge".
bool isSecretName(const QString& name) {
  static const QStringList kSecretParts = {
      QStringLiteral("signature"), QStringLiteral("credential"), QStringLiteral("token"),
      QStringLiteral("code"),      QStringLiteral("verifier"),   QStringLiteral("secret"),
      QStringLiteral("security"),  QStringLiteral("password"),
  };
  const QString lower = name.toLower();
  for (const QString& part : kSecretParts) {
    if (lower.contains(part)) return true;
  }
  return false;
}
}  // namespace

QString maskedQuery(const QUrlQuery& query) {
  QUrlQuery masked;
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
    masked.addQueryItem(name, isSecretName(name) ? QStringLiteral("***") : value);
  }
  // Decoded for reading, not for parsing again: a value that contains "&" can no longer be told
  // from two parameters.
  return masked.toString(QUrl::FullyDecoded);
}

QString maskedBody(const QByteArray& body, const QByteArray& contentType) {
  if (body.isEmpty()) return {};
  if (contentType.startsWith("application/x-www-form-urlencoded")) {
    return maskedQuery(QUrlQuery(QString::fromUtf8(body)));
  }
  const QJsonDocument document = QJsonDocument::fromJson(body);
  if (document.isObject()) {
    QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (isSecretName(it.key())) it.value() = QStringLiteral("***");
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
  }
  // Reached only by bodies that are neither forms nor JSON objects, so those two are logged at any
  // size. A body of 65,536 bytes is still kept as text; one of 65,537 reads "<65537 bytes>".
  if (body.size() > kMaxLoggedBody) {
    return QStringLiteral("<%1 bytes>").arg(body.size());
  }
  return QString::fromUtf8(body);
}

QJsonObject maskedHeaders(const QMap<QByteArray, QByteArray>& headers) {
  QJsonObject out;
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    const QByteArray name = it.key().toLower();
    QString value = QString::fromLatin1(it.value());
    if (name == "authorization") {
      const qsizetype space = value.indexOf(QLatin1Char(' '));
      // "Bearer abc" becomes "Bearer ***"; a value without a scheme is masked whole.
      value = space > 0 ? value.left(space) + QStringLiteral(" ***") : QStringLiteral("***");
    } else if (name == "x-amz-security-token") {
      value = QStringLiteral("***");
    }
    out.insert(QString::fromLatin1(name), value);
  }
  return out;
}

QJsonObject logEntryJson(const LogEntry& entry) {
  QJsonObject json{
      {QStringLiteral("method"), entry.method}, {QStringLiteral("path"), entry.path},
      {QStringLiteral("query"), entry.query},   {QStringLiteral("route"), entry.route},
      {QStringLiteral("status"), entry.status}, {QStringLiteral("token_id"), entry.tokenId},
      {QStringLiteral("body"), entry.body},     {QStringLiteral("at"), entry.atMs},
  };
  json.insert(QStringLiteral("raw_path"), entry.rawPath);
  json.insert(QStringLiteral("headers"), entry.headers);
  return json;
}

}  // namespace fakecloud
