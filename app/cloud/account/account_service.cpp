/*
 * Holds the signed-in session in memory, keeps the vault in step with it and turns it into access
 * tokens. A token request is answered from memory, or goes through a shared refresh that reads the
 * vault again before asking the service. The session can change at each co_await, so restore and
 * refresh note generation_ before suspending and compare it afterwards. Session writes and deletes
 * queue on writeChain_, and the guarded writers check the session again when their turn comes.
 */
#include "app/cloud/account/account_service.h"

#include "app/core/log.h"
#include "app/core/ui_thread.h"

namespace vellora::cloud {

// The expiry test comes first, so an error that both tests accept leads to a refresh and not to
// the loss of the session.
AuthorizedFailure authorizedFailureOf(const sync::SyncApiException& error) {
  if (sync::isTokenExpired(error)) return AuthorizedFailure::tokenExpired;
  if (sync::isSessionLost(error)) return AuthorizedFailure::sessionLost;
  return AuthorizedFailure::other;
}

AccountService::AccountService(AccountApi& api, SessionVault& vault, AccountPhotoCache& photos,
                               const core::Clock& clock, const shell::ClientIdentity& identity,
                               AuthProvider& google, AuthProvider& apple)
    : api_(api),
      vault_(vault),
      photos_(photos),
      clock_(clock),
      identity_(identity),
      google_(google),
      apple_(apple) {}

qint64 AccountService::nowMs() const {
  return clock_.now().toMSecsSinceEpoch();
}

std::optional<AccountProfile> AccountService::currentProfile() const {
  if (!current_) return std::nullopt;
  return AccountProfile::of(*current_);
}

QCoro::Task<> AccountService::restore() {
  core::assertUiThread("AccountService::restore");
  if (restored_) co_return;
  const quint64 generation = generation_;
  auto read = vault_.readSession();
  std::optional<AuthSession> stored = co_await read;
  // Another restore finished first, or a sign-in came meanwhile: theirs stands.
  if (restored_ || generation != generation_) {
    // Needed when clearLocal ran during the read: it raises generation_ but does not set
    // restored_, and a later restore would read the vault again.
    restored_ = true;
    co_return;
  }
  current_ = std::move(stored);
  restored_ = true;
  // An empty vault publishes nothing, so subscribers hear of a restore only when it found a
  // session.
  if (current_) {
    users_.publish(current_->user);
    profiles_.publish(AccountProfile::of(*current_));
  }
}

QCoro::Task<QString> AccountService::accessToken(bool forceRefresh) {
  core::assertUiThread("AccountService::accessToken");
  if (!current_) std::rethrow_exception(sync::SyncSignedOutException::instance());
  const AuthSession session = *current_;
  // With expiry at 1,000,000 ms, a call at 940,000 has exactly 60,000 left and refreshes, while
  // one at 939,999 gets the held token. A token already past its expiry gives a negative remainder
  // and refreshes too.
  if (forceRefresh || session.accessExpiresAtMs - nowMs() <= kRefreshMarginMs) {
    auto refreshing = refreshOnce(session);
    QString token = co_await refreshing;
    co_return token;
  }
  QString token = session.accessToken;
  co_return token;
}

QCoro::Task<QString> AccountService::refreshOnce(AuthSession session) {
  auto shared = sharedRefresh_.run([this, session] { return refresh(session); });
  QString token = co_await shared;
  co_return token;
}

QString AccountService::tokenAfterDroppedRefresh() const {
  if (!current_) std::rethrow_exception(sync::SyncSignedOutException::instance());
  return current_->accessToken;
}

QCoro::Task<QString> AccountService::refresh(AuthSession session) {
  const quint64 generation = generation_;
  auto read = vault_.readSession();
  const std::optional<AuthSession> stored = co_await read;
  if (generation != generation_) co_return tokenAfterDroppedRefresh();

  // Another copy of the app may have rotated the tokens already; theirs are the live ones.
  if (stored && stored->user.id == session.user.id &&
      stored->refreshToken != session.refreshToken) {
    // Both flags are read before current_ is replaced. If the vault says false and memory says
    // true, the merge keeps true and the difference causes a write back, so the choice made here
    // is not lost.
    const bool storedHidden = stored->photoHidden;
    const bool currentHidden = current_ ? current_->photoHidden : storedHidden;
    session = mergeLocalPhotoState(*stored);
    current_ = session;
    if (storedHidden != currentHidden) {
      auto write = serializeVaultWrite([this, session] { return writeIfCurrent(session); });
      co_await write;
      if (generation != generation_) co_return tokenAfterDroppedRefresh();
    }
    // An adopted token too close to its expiry falls through to the service call, which then uses
    // the adopted refresh token.
    if (session.accessExpiresAtMs - nowMs() > kRefreshMarginMs) {
      QString token = session.accessToken;
      co_return token;
    }
  }

  // The outcome is only recorded in the handlers, because C++ forbids co_await inside a catch
  // block and the generation check must come before any reaction to it.
  std::optional<TokenRefreshResponse> answer;
  std::optional<QString> rejection;
  std::exception_ptr otherFailure;
  try {
    auto call = api_.refresh(session.refreshToken);
    answer = co_await call;
  } catch (const sync::SyncApiException& error) {
    if (error.status() == 401) {
      rejection = error.message();
    } else {
      otherFailure = std::current_exception();
    }
  } catch (...) {
    otherFailure = std::current_exception();
  }
  // The session was forgotten or replaced meanwhile: whatever the answer, it is not installed,
  // stored, or allowed to forget the session that is current now.
  if (generation != generation_) co_return tokenAfterDroppedRefresh();
  // Any other failure keeps the session; the next call tries again.
  if (otherFailure) std::rethrow_exception(otherFailure);
  if (rejection) {
    auto lose = onSessionLost(*rejection);
    co_await lose;
    throw sync::SyncSessionLostException(*rejection);
  }

  // Merged after the answer, since setPhotoHidden may have run during the request without changing
  // the generation. An answer of 900 seconds at 1,000,000 ms gives an expiry of 1,900,000 ms.
  const AuthSession next = mergeLocalPhotoState(session.withTokens(
      answer->accessToken, nowMs() + answer->expiresInSeconds * 1000, answer->refreshToken));
  auto write =
      serializeVaultWrite([this, next, generation] { return writeIfGeneration(next, generation); });
  co_await write;
  if (generation != generation_) co_return tokenAfterDroppedRefresh();
  // Reached only once the write has succeeded; a failed write raises and leaves current_ as it
  // was. Nothing is published, as the user is the same.
  current_ = next;
  QString token = next.accessToken;
  co_return token;
}

// A session of another user is returned untouched. For the same user the hidden flag comes from
// current_, while the photo address is copied only if `next` has none resolved and current_ does.
AuthSession AccountService::mergeLocalPhotoState(AuthSession next) const {
  if (!current_ || current_->user.id != next.user.id) return next;
  next.photoHidden = current_->photoHidden;
  if (!next.photoResolved && current_->photoResolved) {
    next.photoUrl = current_->photoUrl;
    next.photoResolved = true;
  }
  return next;
}

QCoro::Task<> AccountService::clearLocal() {
  core::assertUiThread("AccountService::clearLocal");
  // Both changes happen before the first suspension, so code resumed during the delete already
  // sees no session and a new generation.
  current_.reset();
  ++generation_;
  std::exception_ptr failure;
  // A failed delete is held back until the photos are cleared and both streams have announced the
  // sign-out, then raised.
  try {
    auto remove = serializeVaultWrite([this] { return deleteStoredSession(); });
    co_await remove;
  } catch (...) {
    failure = std::current_exception();
  }
  photos_.clear();
  users_.publish(std::nullopt);
  profiles_.publish(std::nullopt);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> AccountService::onSessionLost(QString reason) {
  if (!current_) co_return;
  core::logLine(
      u"conta",
      QStringLiteral("sessão recusada pelo servidor (%1) para %2").arg(reason, current_->user.id));
  auto clear = clearLocal();
  co_await clear;
}

QCoro::Task<> AccountService::serializeVaultWrite(std::function<QCoro::Task<>()> action) {
  auto locking = writeChain_.lock();
  // `turn` holds the lock until this coroutine ends, also when the action throws. The action is
  // called only after the lock is taken, so its checks see the session as it is then.
  core::AsyncMutex::Lock turn = co_await locking;
  auto run = action();
  co_await run;
}

QCoro::Task<> AccountService::setPhotoHidden(bool hidden) {
  core::assertUiThread("AccountService::setPhotoHidden");
  if (!current_ || current_->photoHidden == hidden) co_return;
  current_ = current_->withPhotoHidden(hidden);
  profiles_.publish(AccountProfile::of(*current_));
  // Only the user id is carried into the queue. The write takes whatever current_ holds at its
  // turn, so tokens rotated while it waited are not overwritten by an older copy.
  const QString userId = current_->user.id;
  auto write = serializeVaultWrite([this, userId] { return writeCurrentIfUser(userId); });
  co_await write;
}

QCoro::Task<QString> AccountService::deviceId() {
  auto read = vault_.deviceId();
  QString id = co_await read;
  co_return id;
}

QCoro::Task<> AccountService::writeIfGeneration(AuthSession session, quint64 generation) {
  // A session forgotten or replaced since the refresh began is never stored again.
  if (generation != generation_) co_return;
  auto write = vault_.writeSession(std::move(session));
  co_await write;
}

QCoro::Task<> AccountService::writeIfCurrent(AuthSession session) {
  // Compares the whole session, so any change made while the write was queued, even to the photo
  // flag alone, skips it.
  if (!current_ || *current_ != session) co_return;
  auto write = vault_.writeSession(std::move(session));
  co_await write;
}

QCoro::Task<> AccountService::writeCurrentIfUser(QString userId) {
  if (!current_ || current_->user.id != userId) co_return;
  auto write = vault_.writeSession(*current_);
  co_await write;
}

QCoro::Task<> AccountService::deleteStoredSession() {
  auto remove = vault_.deleteSession();
  co_await remove;
}

}  // namespace vellora::cloud
