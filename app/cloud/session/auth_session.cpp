/*
 * Makes changed copies of a session and converts it to and from its stored JSON. Reading checks
 * the tokens, provider, expiry and user before it fills a session, and gives none at the first
 * failure. The photo members are lenient and fall back on their defaults instead. Setting and
 * reading a photo address share one helper, so neither path keeps an empty one.
 */
#include "app/cloud/session/auth_session.h"

#include <QJsonValue>

#include <cmath>

namespace vellora::cloud {

namespace {

std::optional<QString> nonEmptyPhotoUrl(const std::optional<QString>& url) {
  if (!url || url->isEmpty()) return std::nullopt;
  return url;
}

// A whole number of milliseconds within the stored range, or none.
std::optional<qint64> readSessionExpiry(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double number = value.toDouble();
  // The finite test is needed because floor leaves infinity unchanged and it would pass as whole.
  // 1000.5 fails, since its floor is 1000.
  if (!std::isfinite(number) || std::floor(number) != number) return std::nullopt;
  // The limit itself is allowed. It lies below 2^53, so every whole number that passes is exact as
  // a double and fits the integer returned below.
  if (std::fabs(number) > static_cast<double>(AuthSession::kExpiryLimitMs)) return std::nullopt;
  return value.toInteger();
}

}  // namespace

AuthSession AuthSession::withTokens(QString access, qint64 expiresAtMs, QString refresh) const {
  AuthSession copy = *this;
  copy.accessToken = std::move(access);
  copy.accessExpiresAtMs = expiresAtMs;
  copy.refreshToken = std::move(refresh);
  return copy;
}

AuthSession AuthSession::withPhoto(const std::optional<QString>& url) const {
  AuthSession copy = *this;
  copy.photoUrl = nonEmptyPhotoUrl(url);
  copy.photoResolved = true;
  return copy;
}

AuthSession AuthSession::withPhotoHidden(bool hidden) const {
  AuthSession copy = *this;
  copy.photoHidden = hidden;
  return copy;
}

kit::JsonObject AuthSession::toJson() const {
  // The result carries both tokens, so it is meant for storage; text() is the form without them.
  return {{QStringLiteral("access_token"), accessToken},
          {QStringLiteral("access_expires_at"), accessExpiresAtMs},
          {QStringLiteral("refresh_token"), refreshToken},
          {QStringLiteral("user"), user.toJson()},
          {QStringLiteral("provider"), provider},
          {QStringLiteral("photo_url"), photoUrl ? kit::JsonValue(*photoUrl) : nullptr},
          {QStringLiteral("photo_resolved"), photoResolved},
          {QStringLiteral("photo_hidden"), photoHidden}};
}

std::optional<AuthSession> AuthSession::fromJson(const QJsonObject& object) {
  const QJsonValue access = object.value(QStringLiteral("access_token"));
  const QJsonValue refresh = object.value(QStringLiteral("refresh_token"));
  const QJsonValue provider = object.value(QStringLiteral("provider"));
  // A missing key is not a string either, so one test covers missing and mistyped members. An
  // empty string passes.
  if (!access.isString() || !refresh.isString() || !provider.isString()) return std::nullopt;
  const std::optional<qint64> expiry =
      readSessionExpiry(object.value(QStringLiteral("access_expires_at")));
  if (!expiry) return std::nullopt;
  std::optional<AccountUser> user = AccountUser::fromJson(object.value(QStringLiteral("user")));
  if (!user) return std::nullopt;
  AuthSession session;
  session.accessToken = access.toString();
  session.accessExpiresAtMs = *expiry;
  session.refreshToken = refresh.toString();
  session.user = std::move(*user);
  session.provider = provider.toString();
  const QJsonValue photo = object.value(QStringLiteral("photo_url"));
  if (photo.isString()) session.photoUrl = nonEmptyPhotoUrl(photo.toString());
  // Only a JSON true counts: a missing member, null or the text "true" all read as false.
  session.photoResolved = object.value(QStringLiteral("photo_resolved")) == QJsonValue(true);
  session.photoHidden = object.value(QStringLiteral("photo_hidden")) == QJsonValue(true);
  return session;
}

QString AuthSession::text() const {
  return QStringLiteral("AuthSession(user: %1, expires: %2)").arg(user.id).arg(accessExpiresAtMs);
}

}  // namespace vellora::cloud
