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
  return runWithAccessToken(account_, std::move(request), SecondRejection::sessionLost);
}

}  // namespace vellora::cloud
