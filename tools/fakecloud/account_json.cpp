/*
 * Builds the JSON and the identity token that describe an account and its devices for the fake
 * cloud's answers. The functions keep no state of their own: they read the account, the device and
 * the server's clock, URL and signing key from what they are given. The token names the API's own
 * URL as issuer, which sign-in later compares.
 */
#include "tools/fakecloud/account_json.h"

#include <QDateTime>
#include <QRegularExpression>

#include "tools/fakecloud/cloud_server.h"
#include "tools/fakecloud/id_token.h"

namespace fakecloud {

// A null name or email becomes JSON null, while an empty but non-null one stays an empty string.
QJsonObject userJson(const Account& account) {
  return {
      {QStringLiteral("id"), account.id},
      {QStringLiteral("display_name"),
       account.name.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(account.name)},
      {QStringLiteral("email"),
       account.email.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(account.email)},
  };
}

// Always UTC with milliseconds: 0 gives "1970-01-01T00:00:00.000Z".
QString isoTime(qint64 ms) {
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QJsonObject deviceJson(const Device& device, bool current) {
  return {
      {QStringLiteral("id"), device.id},
      {QStringLiteral("app_id"), device.appId},
      {QStringLiteral("platform"), device.platform},
      {QStringLiteral("name"), device.name},
      {QStringLiteral("app_version"), device.appVersion},
      {QStringLiteral("created_at"), isoTime(device.createdAtMs)},
      {QStringLiteral("last_seen_at"), isoTime(device.lastSeenAtMs)},
      {QStringLiteral("current"), current},
  };
}

QString photoUrl(const CloudServer& server, const Account& account) {
  if (!account.hasPhoto) return {};
  return server.apiUrl() + QStringLiteral("/photos/") + account.photoName();
}

QString mintIdToken(CloudServer& server, const Account& account, const QString& nonce) {
  // The clock is the account's own and in milliseconds, while iat and exp are whole seconds:
  // 1000500 ms gives iat 1000 and exp 4600.
  const qint64 nowSeconds = server.state().nowMs(&account) / 1000;
  QJsonObject claims{
      {QStringLiteral("iss"), server.apiUrl()},   {QStringLiteral("aud"), account.clientId},
      {QStringLiteral("sub"), account.id},        {QStringLiteral("iat"), nowSeconds},
      {QStringLiteral("exp"), nowSeconds + 3600},
  };
  // Unlike userJson(), which writes null, the token leaves out claims it has no value for.
  if (!account.email.isEmpty()) {
    claims.insert(QStringLiteral("email"), account.email);
    claims.insert(QStringLiteral("email_verified"), true);
  }
  if (!account.name.isEmpty()) claims.insert(QStringLiteral("name"), account.name);
  const QString picture = photoUrl(server, account);
  if (!picture.isEmpty()) claims.insert(QStringLiteral("picture"), picture);
  if (!nonce.isEmpty()) claims.insert(QStringLiteral("nonce"), nonce);
  return signIdToken(claims, server.state().idTokenKey());
}

bool isDeviceId(const QString& id) {
  // Static, so the pattern is built once. Upper-case digits do not match.
  static const QRegularExpression kForm(QStringLiteral("^[0-9a-f]{32}$"));
  return kForm.match(id).hasMatch();
}

}  // namespace fakecloud
