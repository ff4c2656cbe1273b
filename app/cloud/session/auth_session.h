#pragma once

#include "app/cloud/session/account_user.h"
#include "app/kit/base/json_text.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace vellora::cloud {

// A signed-in session: the tokens, the account and this device's photo choices. An immutable
// value; the copies below change one aspect and keep the rest. Its text form names the user
// and the expiry only, never a token.
struct AuthSession {
  // The widest expiry a stored session may carry, in milliseconds either side of the epoch.
  static constexpr qint64 kExpiryLimitMs = 8'640'000'000'000'000;

  QString accessToken;
  qint64 accessExpiresAtMs = 0;  // UTC, milliseconds since the epoch
  QString refreshToken;
  AccountUser user;
  QString provider;
  std::optional<QString> photoUrl;
  bool photoResolved = false;
  bool photoHidden = false;

  AuthSession withTokens(QString access, qint64 expiresAtMs, QString refresh) const;
  // An empty address becomes none; the photo counts as resolved either way.
  AuthSession withPhoto(const std::optional<QString>& url) const;
  AuthSession withPhotoHidden(bool hidden) const;

  // The stored form, keys in a fixed order.
  kit::JsonObject toJson() const;
  // None when a required member is missing or mistyped, or the expiry is out of range.
  static std::optional<AuthSession> fromJson(const QJsonObject& object);

  // "AuthSession(user: <id>, expires: <ms>)".
  QString text() const;

  bool operator==(const AuthSession&) const = default;
};

// What the screens show of the session.
struct AccountProfile {
  AccountUser user;
  std::optional<QString> photoUrl;
  bool photoHidden = false;

  static AccountProfile of(const AuthSession& session) {
    return {session.user, session.photoUrl, session.photoHidden};
  }
  bool operator==(const AccountProfile&) const = default;
};

}  // namespace vellora::cloud
