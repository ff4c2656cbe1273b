#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace fakecloud {

// The provider's identity tokens: JWTs signed with HMAC-SHA256 under a key made at start-up,
// so only this process can mint one that the sign-in route accepts.
QString signIdToken(const QJsonObject& claims, const QByteArray& key);
// The claims of a token whose signature holds; none for anything else. Expiry is the caller's.
std::optional<QJsonObject> verifyIdToken(const QString& token, const QByteArray& key);
// The claims without checking the signature: only to find whose request it is.
std::optional<QJsonObject> peekIdToken(const QString& token);

QByteArray base64Url(const QByteArray& bytes);

}  // namespace fakecloud
