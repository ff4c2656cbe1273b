/*
 * Makes and checks compact JWTs: header, claims and signature, each in unpadded base64url and
 * joined by dots. Signing and verifying compute the same HMAC-SHA256 over the first two parts, so
 * both need the same key. decodePart() turns one part back into a JSON object, for verifying and
 * for peeking.
 */
#include "tools/fakecloud/id_token.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QList>
#include <QMessageAuthenticationCode>

namespace fakecloud {

namespace {
constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

std::optional<QJsonObject> decodePart(const QByteArray& part) {
  const auto decoded = QByteArray::fromBase64Encoding(part, kBase64Url);
  if (!decoded) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(*decoded);
  if (!document.isObject()) return std::nullopt;
  return document.object();
}
}  // namespace

QByteArray base64Url(const QByteArray& bytes) {
  return bytes.toBase64(kBase64Url);
}

QString signIdToken(const QJsonObject& claims, const QByteArray& key) {
  const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("HS256")},
                           {QStringLiteral("typ"), QStringLiteral("JWT")},
                           {QStringLiteral("kid"), QStringLiteral("fakecloud")}};
  const QByteArray signingInput = base64Url(QJsonDocument(header).toJson(QJsonDocument::Compact)) +
                                  '.' +
                                  base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
  const QByteArray signature =
      QMessageAuthenticationCode::hash(signingInput, key, QCryptographicHash::Sha256);
  return QString::fromLatin1(signingInput + '.' + base64Url(signature));
}

std::optional<QJsonObject> verifyIdToken(const QString& token, const QByteArray& key) {
  const QList<QByteArray> parts = token.toLatin1().split('.');
  if (parts.size() != 3) return std::nullopt;
  const std::optional<QJsonObject> header = decodePart(parts[0]);
  // The algorithm is fixed here; a header that names another one, or none, ends the check before
  // the signature is computed.
  if (!header || header->value(QStringLiteral("alg")).toString() != QLatin1String("HS256")) {
    return std::nullopt;
  }
  // Hashes the parts as they arrived, since serialising the claims anew could order or space the
  // JSON differently and change the digest.
  const QByteArray expected =
      QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], key, QCryptographicHash::Sha256);
  // Compared in encoded form: the 32-byte digest gives 43 characters, and the same signature with
  // a trailing = is refused.
  if (base64Url(expected) != parts[2]) return std::nullopt;
  return decodePart(parts[1]);
}

std::optional<QJsonObject> peekIdToken(const QString& token) {
  const QList<QByteArray> parts = token.toLatin1().split('.');
  // An empty signature still counts as a third part, so "a.b." passes this test.
  if (parts.size() != 3) return std::nullopt;
  return decodePart(parts[1]);
}

}  // namespace fakecloud
