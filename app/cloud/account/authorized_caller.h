#pragma once

#include "app/cloud/account/account_service.h"
#include "app/cloud/api/sync_http_client.h"
#include "app/cloud/api/sync_socket_connector.h"

#include <qcoro/qcorotask.h>

namespace vellora::cloud {

// Runs a cloud request with the access token: after a 401 "token_expired" one forced refresh
// and one more run; a session the service rejects (another 401, or a 401 on that second run)
// is forgotten on this device and raised as SyncSessionLostException. Everything else passes
// unchanged. Holds the HTTP client and the socket connector for the requests it runs.
// Its collaborators must outlive it. UI thread only.
class AuthorizedCaller {
 public:
  AuthorizedCaller(SyncHttpClient& http, AccountService& account, SyncSocketConnector& sockets)
      : http_(http), account_(account), sockets_(sockets) {}
  AuthorizedCaller(const AuthorizedCaller&) = delete;
  AuthorizedCaller& operator=(const AuthorizedCaller&) = delete;

  SyncHttpClient& http() const { return http_; }
  AccountService& account() const { return account_; }
  SyncSocketConnector& sockets() const { return sockets_; }

  template <typename T>
  QCoro::Task<T> run(AuthorizedRequest<T> request);

 private:
  SyncHttpClient& http_;
  AccountService& account_;
  SyncSocketConnector& sockets_;
};

template <typename T>
QCoro::Task<T> AuthorizedCaller::run(AuthorizedRequest<T> request) {
  auto firstToken = account_.accessToken();
  const QString token = co_await firstToken;
  AuthorizedFailure failure = AuthorizedFailure::other;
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
    failure = authorizedFailureOf(error);
    if (failure == AuthorizedFailure::other) throw;
    message = error.message();
  }
  if (failure == AuthorizedFailure::tokenExpired) {
    auto freshToken = account_.accessToken(true);
    const QString fresh = co_await freshToken;
    bool rejectedAgain = false;
    try {
      auto second = request(fresh);
      if constexpr (std::is_void_v<T>) {
        co_await second;
        co_return;
      } else {
        T value = co_await second;
        co_return value;
      }
    } catch (const sync::SyncApiException& error) {
      if (error.status() != 401) throw;
      rejectedAgain = true;
      message = error.message();
    }
    Q_ASSERT(rejectedAgain);
  }
  auto lose = account_.onSessionLost(message);
  co_await lose;
  throw sync::SyncSessionLostException(message);
}

}  // namespace vellora::cloud
