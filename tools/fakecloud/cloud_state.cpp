/*
 * Keeps the accounts, sessions and authorization codes in maps, and finds sessions by token
 * through indexes that hold session ids instead of pointers. A token lookup goes from index to id
 * to session, and an unknown token ends in a null pointer. rotate is the one place that writes the
 * token indexes, so createSession relies on it for its first tokens too. Lookups don't test
 * expiry, revocation or deletion; that is left to the caller.
 */
#include "tools/fakecloud/cloud_state.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace fakecloud {

CloudState::CloudState() {
  idTokenKey_.resize(32);
  // The count is in 32-bit words: 8 words of 4 bytes fill the 32 bytes, so the resize has to come
  // first.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(idTokenKey_.data()), 8);
}

QString CloudState::randomHex(int bytes) {
  QByteArray raw(bytes, Qt::Uninitialized);
  // The bound is exclusive, giving 0 to 255. Each byte becomes two characters, so randomHex(6)
  // returns 12.
  for (auto& byte : raw) byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return QString::fromLatin1(raw.toHex());
}

Account& CloudState::createAccount() {
  Account account;
  ++accountCounter_;
  // The counter alone keeps ids distinct, even if two random parts were equal, so the emplace
  // below always inserts.
  account.id = QStringLiteral("u%1%2").arg(accountCounter_).arg(randomHex(6));
  account.clientId = QStringLiteral("client-") + account.id;
  return accounts_.emplace(account.id, account).first->second;
}

Account* CloudState::account(const QString& id) {
  auto it = accounts_.find(id);
  return it == accounts_.end() ? nullptr : &it->second;
}

Account* CloudState::accountByClientId(const QString& clientId) {
  for (auto& [id, account] : accounts_) {
    if (account.clientId == clientId) return &account;
  }
  return nullptr;
}

Account* CloudState::accountByEmail(const QString& email) {
  for (auto& [id, account] : accounts_) {
    // Accounts may have no email, so an empty search must not match them.
    if (!email.isEmpty() && account.email.compare(email, Qt::CaseInsensitive) == 0) {
      return &account;
    }
  }
  return nullptr;
}

Account* CloudState::accountByPhotoName(const QString& name) {
  for (auto& [id, account] : accounts_) {
    if (account.hasPhoto && account.photoName() == name) return &account;
  }
  return nullptr;
}

qint64 CloudState::nowMs(const Account* account) const {
  return QDateTime::currentMSecsSinceEpoch() + (account ? account->clockOffsetMs : 0);
}

Session& CloudState::createSession(Account& account, const QString& deviceId) {
  Session session;
  session.id = QStringLiteral("s") + randomHex(6);
  session.accountId = account.id;
  session.deviceId = deviceId;
  // Stored before rotate, so the tokens land in the kept session and not in the local copy.
  Session& stored = sessions_.emplace(session.id, session).first->second;
  rotate(stored, account);
  return stored;
}

void CloudState::rotate(Session& session, const Account& account) {
  if (!session.accessToken.isEmpty()) accessIndex_.remove(session.accessToken);
  if (!session.refreshToken.isEmpty()) {
    refreshIndex_.remove(session.refreshToken);
    // The old refresh token still leads to its session here, so its reuse can be recognised; the
    // old access token is simply forgotten.
    rotatedIndex_.insert(session.refreshToken, session.id);
    session.rotatedRefreshTokens.append(session.refreshToken);
  }
  session.accessToken = QStringLiteral("fat_") + randomHex(24);
  session.refreshToken = QStringLiteral("frt_") + randomHex(24);
  // Widened before multiplying: 3600 s becomes 3,600,000 ms, and a long lifetime doesn't overflow
  // an int.
  session.accessExpiresAtMs = nowMs(&account) + qint64(account.accessTtlSeconds) * 1000;
  accessIndex_.insert(session.accessToken, session.id);
  refreshIndex_.insert(session.refreshToken, session.id);
}

Session* CloudState::session(const QString& id) {
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : &it->second;
}

Session* CloudState::sessionByAccessToken(const QString& token) {
  return session(accessIndex_.value(token));
}

Session* CloudState::sessionByRefreshToken(const QString& token) {
  return session(refreshIndex_.value(token));
}

Session* CloudState::sessionByRotatedRefreshToken(const QString& token) {
  return session(rotatedIndex_.value(token));
}

QList<Session*> CloudState::sessionsOf(const QString& accountId) {
  QList<Session*> found;
  for (auto& [id, session] : sessions_) {
    if (session.accountId == accountId) found.append(&session);
  }
  return found;
}

void CloudState::revokeDeviceSessions(const QString& accountId, const QString& deviceId) {
  for (Session* session : sessionsOf(accountId)) {
    // The tokens stay indexed, so a lookup still finds the revoked session.
    if (session->deviceId == deviceId) session->revoked = true;
  }
}

QString CloudState::addCode(AuthorizationCode code) {
  const QString value = QStringLiteral("fac_") + randomHex(20);
  codes_.emplace(value, std::move(code));
  return value;
}

std::optional<AuthorizationCode> CloudState::takeCode(const QString& code) {
  auto it = codes_.find(code);
  if (it == codes_.end()) return std::nullopt;
  AuthorizationCode taken = it->second;
  // Remembers the owner so that accountOfCode still answers after the exchange.
  spentCodes_.insert(code, taken.accountId);
  codes_.erase(it);
  return taken;
}

Account* CloudState::accountOfCode(const QString& code) {
  auto it = codes_.find(code);
  return account(it == codes_.end() ? spentCodes_.value(code) : it->second.accountId);
}

}  // namespace fakecloud
