/*
 * Keeps the session and the device id as two independent entries of a SecretStore. Reads validate
 * what they find: an unusable session is erased and reported as none, while an unusable device id
 * is replaced. Exceptions from the store pass through to the caller.
 */
#include "app/cloud/session/secure_session_vault.h"

#include "app/cloud/session/device_id.h"
#include "app/core/log.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace vellora::cloud {

SecureSessionVault::SecureSessionVault(std::shared_ptr<SecretStore> store)
    : store_(std::move(store)) {}

QCoro::Task<std::optional<AuthSession>> SecureSessionVault::readSession() {
  auto read = store_->read(kSessionKey);
  const std::optional<QString> text = co_await read;
  if (!text) co_return std::nullopt;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
  std::optional<AuthSession> session;
  if (error.error == QJsonParseError::NoError && document.isObject()) {
    session = AuthSession::fromJson(document.object());
  }
  // Invalid JSON, JSON that is not an object, and an object AuthSession rejects all leave session
  // empty and share the clean-up below.
  if (session) co_return session;
  // Removed so that the next start does not meet it again.
  core::logLine(u"conta", QStringLiteral("sessão guardada ilegível; apagada"));
  auto remove = store_->remove(kSessionKey);
  co_await remove;
  co_return std::nullopt;
}

QCoro::Task<> SecureSessionVault::writeSession(AuthSession session) {
  // If this removal throws, the write is not attempted.
  auto remove = store_->remove(kSessionKey);
  co_await remove;
  auto write = store_->write(kSessionKey, kit::encodeJson(session.toJson()));
  co_await write;
}

QCoro::Task<> SecureSessionVault::deleteSession() {
  auto remove = store_->remove(kSessionKey);
  co_await remove;
}

QCoro::Task<QString> SecureSessionVault::deviceId() {
  auto read = store_->read(kDeviceIdKey);
  const std::optional<QString> stored = co_await read;
  if (stored && isValidDeviceId(*stored)) {
    QString id = *stored;
    co_return id;
  }
  // Reached on first use or when the stored id is invalid. The id is returned only after the write
  // completes, so a failed write raises instead of handing out an id that was not stored.
  QString id = newDeviceId();
  auto remove = store_->remove(kDeviceIdKey);
  co_await remove;
  auto write = store_->write(kDeviceIdKey, id);
  co_await write;
  co_return id;
}

}  // namespace vellora::cloud
