#include "tools/fakecloud/request_log.h"

#include <QJsonDocument>

namespace fakecloud {

namespace {
constexpr qsizetype kMaxLoggedBody = 64 * 1024;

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
  if (body.size() > kMaxLoggedBody) {
    return QStringLiteral("<%1 bytes>").arg(body.size());
  }
  return QString::fromUtf8(body);
}

QJsonObject logEntryJson(const LogEntry& entry) {
  return {
      {QStringLiteral("method"), entry.method}, {QStringLiteral("path"), entry.path},
      {QStringLiteral("query"), entry.query},   {QStringLiteral("route"), entry.route},
      {QStringLiteral("status"), entry.status}, {QStringLiteral("token_id"), entry.tokenId},
      {QStringLiteral("body"), entry.body},     {QStringLiteral("at"), entry.atMs},
  };
}

}  // namespace fakecloud
