#pragma once

#include "app/cloud/api/sync_http_client.h"
#include "app/cloud/session/token_answers.h"
#include "app/shell/client_identity.h"

#include <qcoro/qcorotask.h>

namespace vellora::cloud {

// The /v1/auth and /v1/me routes over the one HTTP client. Holds no state of its own.
// UI thread.
class AccountApi {
 public:
  explicit AccountApi(SyncHttpClient& http) : http_(http) {}
  virtual ~AccountApi() = default;
  AccountApi(const AccountApi&) = delete;
  AccountApi& operator=(const AccountApi&) = delete;

  // POST /v1/auth/refresh {"refresh_token"} without Authorization; raises the client's
  // failures, and SyncNetworkException "bad_response" for an answer without the tokens.
  virtual QCoro::Task<TokenRefreshResponse> refresh(QString refreshToken);
  // POST /v1/auth/google {"id_token", "device"} without Authorization: the app's own tokens
  // and the account for a provider's identity token.
  virtual QCoro::Task<AuthResponse> signInWithGoogle(const shell::ClientIdentity& identity,
                                                     QString deviceId, QString identityToken);
  // POST /v1/auth/logout with the Bearer token and no body; the answer's body is ignored.
  virtual QCoro::Task<> logout(QString accessToken);

 protected:
  SyncHttpClient& http() { return http_; }

 private:
  SyncHttpClient& http_;
};

}  // namespace vellora::cloud
