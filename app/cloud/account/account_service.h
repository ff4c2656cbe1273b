#pragma once

#include "app/cloud/account/account_api.h"
#include "app/cloud/account/account_photo_cache.h"
#include "app/cloud/account/auth_provider.h"
#include "app/cloud/session/auth_session.h"
#include "app/cloud/session/session_vault.h"
#include "app/core/async_gate.h"
#include "app/core/clock.h"
#include "app/core/stream.h"
#include "app/shell/client_identity.h"
#include "app/sync/cloud_exceptions.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>

namespace vellora::cloud {

// A cloud request run with an access token.
template <typename T>
using AuthorizedRequest = std::function<QCoro::Task<T>(QString accessToken)>;

// How a request's failure with the service's answer is treated by an authorised call.
enum class AuthorizedFailure { other, tokenExpired, sessionLost };
AuthorizedFailure authorizedFailureOf(const sync::SyncApiException& error);

// Owns the signed-in session for the whole app: restores it from the vault once, hands out
// access tokens and refreshes them (one refresh shared by every caller of a round), publishes
// the user and the profile (no replay; none when signed out), forgets the session when the
// service rejects it, and is the only writer of the vault, through one chain of writes.
//
// Every change of the session that is not a token rotation (forgetting it, a new sign-in)
// starts a new generation: a refresh that ends in a later generation installs and stores
// nothing, and its callers get the current token or SyncSignedOutException.
//
// Lives as long as the app; its collaborators must outlive it. UI thread only.
class AccountService {
 public:
  // Left of an access token at or below which it is refreshed before use.
  static constexpr qint64 kRefreshMarginMs = 60'000;
  // The time both providers' sign-outs are given together.
  static constexpr std::chrono::milliseconds kProviderSignOutLimit{2'000};

  // The providers are the container's "google" and "apple" ones.
  AccountService(AccountApi& api, SessionVault& vault, AccountPhotoCache& photos,
                 const core::Clock& clock, const shell::ClientIdentity& identity,
                 AuthProvider& google, AuthProvider& apple);
  AccountService(const AccountService&) = delete;
  AccountService& operator=(const AccountService&) = delete;

  // Reads the stored session the first time; later calls do nothing. A failed read is raised
  // and leaves restored() false, so the next call tries again.
  QCoro::Task<> restore();
  bool restored() const { return restored_; }

  const std::optional<AuthSession>& currentSession() const { return current_; }
  std::optional<AccountProfile> currentProfile() const;
  core::Stream<std::optional<AccountUser>> userChanges() const { return users_.stream(); }
  core::Stream<std::optional<AccountProfile>> profileChanges() const { return profiles_.stream(); }

  // A valid access token, refreshed first when 60 s or less are left or when forced.
  // SyncSignedOutException without a session.
  QCoro::Task<QString> accessToken(bool forceRefresh = false);
  // The refresh in flight, or a new one: every caller of a round gets the same token or failure.
  QCoro::Task<QString> refreshOnce(AuthSession session);
  // One refresh: takes a session another copy of the app already rotated when it has more than
  // 60 s left; else asks the service. A 401 forgets the session (SyncSessionLostException);
  // other failures keep it.
  QCoro::Task<QString> refresh(AuthSession session);

  // `next` with this device's photo choices of the current session of the same user.
  AuthSession mergeLocalPhotoState(AuthSession next) const;

  // Forgets the session on this device: none on both streams, the vault's session deleted,
  // the photo cache cleared. restored() stays true.
  QCoro::Task<> clearLocal();
  // clearLocal when there is a session; `reason` is the service's message.
  QCoro::Task<> onSessionLost(QString reason);
  // Runs `action` after every change of the stored session queued before it; its failure
  // reaches this caller only, and later changes still run.
  QCoro::Task<> serializeVaultWrite(std::function<QCoro::Task<>()> action);
  // Shows initials instead of the photo (or the photo again): the profile at once, the vault
  // after the changes queued before.
  QCoro::Task<> setPhotoHidden(bool hidden);

  // Once per session: for a Google session whose photo is not resolved yet, with the Google
  // provider available and an e-mail, readies the provider (failures ignored). Every caller of
  // a session shares one run; without a session it completes at once. Changes nothing else.
  QCoro::Task<> ensurePhotoResolved();

  // Signs in with a provider's credential: the session stored, then current, then announced.
  // A provider's failure, the network or the service's refusal come back as a status and leave
  // everything as it was; a refusal of the key store is raised, changing nothing.
  QCoro::Task<SignInResult> signIn(AuthProvider& provider);
  // Ends the session at the service (never failing because of it) and on this device; the
  // providers' sign-outs run alongside, given 2 s.
  QCoro::Task<> logout();
  // Both providers' sign-outs at once, 2 s in all; failures ignored.
  QCoro::Task<> signOutProviders();

  // This device's id, from the vault.
  QCoro::Task<QString> deviceId();

  // The account's devices, in the service's order, through runAuthorized.
  QCoro::Task<QList<AccountDevice>> listDevices();
  // Signs another device out at the service, through runAuthorized. An empty id, "." or ".."
  // is refused (std::invalid_argument) before anything is sent.
  QCoro::Task<> revokeDevice(QString deviceId);
  // Deletes the account at the service and then forgets it here: the providers signed out
  // (2 s, failures ignored), the session cleared as clearLocal does. Answers the service's
  // deletion job id. SyncSignedOutException without a session; any failure of the request
  // leaves the session and the vault as they were (a rejected session is forgotten, as
  // runAuthorized does).
  QCoro::Task<QString> deleteAccount(QString confirmation);

  // Runs an account request with a token: one forced refresh and one more run after a 401
  // "token_expired" (a second failure raised as it is); another 401 forgets the session and
  // raises SyncSessionLostException.
  template <typename T>
  QCoro::Task<T> runAuthorized(AuthorizedRequest<T> request);

 private:
  qint64 nowMs() const;
  // After a refresh whose session was forgotten or replaced: the current token, or signed out.
  QString tokenAfterDroppedRefresh() const;
  QCoro::Task<> writeIfGeneration(AuthSession session, quint64 generation);
  QCoro::Task<> writeIfCurrent(AuthSession session);
  QCoro::Task<> writeCurrentIfUser(QString userId);
  QCoro::Task<> deleteStoredSession();
  QCoro::Task<> installSignedIn(AuthSession session);

  AccountApi& api_;
  SessionVault& vault_;
  AccountPhotoCache& photos_;
  const core::Clock& clock_;
  const shell::ClientIdentity& identity_;
  AuthProvider& google_;
  AuthProvider& apple_;

  std::optional<AuthSession> current_;
  bool restored_ = false;
  quint64 generation_ = 0;
  core::SharedLoad<QString> sharedRefresh_;
  core::AsyncMutex writeChain_;
  core::SharedLoad<bool> photoResolve_;
  std::optional<quint64> photoResolvedGeneration_;
  core::Publisher<std::optional<AccountUser>> users_;
  core::Publisher<std::optional<AccountProfile>> profiles_;
};

// What a 401 on the run after the forced refresh means.
enum class SecondRejection {
  raised,       // passed on as it is (the account endpoints)
  sessionLost,  // the session is forgotten, SyncSessionLostException (every other cloud call)
};

// The one path of an authorised call: the session's token; after a 401 "token_expired" one
// forced refresh and one more run; another 401 forgets the session and raises
// SyncSessionLostException with its message. Everything else passes unchanged.
template <typename T>
QCoro::Task<T> runWithAccessToken(AccountService& account, AuthorizedRequest<T> request,
                                  SecondRejection second) {
  auto firstToken = account.accessToken();
  const QString token = co_await firstToken;
  bool expired = false;
  QString message;
  try {
    auto first = request(token);
    if constexpr (std::is_void_v<T>) {
      co_await first;
      co_return;
    } else {
      T value = co_await first;
      co_return value;
    }
  } catch (const sync::SyncApiException& error) {
    const AuthorizedFailure failure = authorizedFailureOf(error);
    if (failure == AuthorizedFailure::other) throw;
    expired = failure == AuthorizedFailure::tokenExpired;
    message = error.message();
  }
  if (expired) {
    auto freshToken = account.accessToken(true);
    const QString fresh = co_await freshToken;
    try {
      auto again = request(fresh);
      if constexpr (std::is_void_v<T>) {
        co_await again;
        co_return;
      } else {
        T value = co_await again;
        co_return value;
      }
    } catch (const sync::SyncApiException& error) {
      if (second == SecondRejection::raised || error.status() != 401) throw;
      message = error.message();
    }
  }
  auto lose = account.onSessionLost(message);
  co_await lose;
  throw sync::SyncSessionLostException(message);
}

template <typename T>
QCoro::Task<T> AccountService::runAuthorized(AuthorizedRequest<T> request) {
  return runWithAccessToken(*this, std::move(request), SecondRejection::raised);
}

}  // namespace vellora::cloud
