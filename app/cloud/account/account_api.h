#pragma once

#include "app/cloud/account/account_device.h"
#include "app/cloud/api/sync_http_client.h"
#include "app/cloud/session/token_answers.h"
#include "app/shell/client_identity.h"

#include <qcoro/qcorotask.h>

#include <QList>

namespace vellora::cloud {

// "/v1/me/devices/" and the id as one percent-encoded path segment, so an id the service
// handed out can never reach another route. An empty id, "." or ".." would name the list or
// the account itself and is refused (std::invalid_argument) before anything is sent.
QString accountDevicePath(const QString& deviceId);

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

  // GET /v1/me/devices: the account's devices in the service's order; SyncNetworkException
  // "bad_response" when "devices" is not a list or one entry is malformed.
  virtual QCoro::Task<QList<AccountDevice>> listDevices(QString accessToken);
  // DELETE /v1/me/devices/{id}: signs that device out; the answer's body is ignored.
  virtual QCoro::Task<> revokeDevice(QString accessToken, QString deviceId);
  // DELETE /v1/me {"confirm"}: the id of the service's deletion job ("job_id", a text, else
  // SyncNetworkException "bad_response").
  virtual QCoro::Task<QString> deleteAccount(QString accessToken, QString confirmation);

 protected:
  SyncHttpClient& http() { return http_; }

 private:
  SyncHttpClient& http_;
};

}  // namespace vellora::cloud
