/*
 * Each method sends one request through the shared HTTP client, awaits the JSON answer and either
 * parses it or ignores it. The two calls that obtain tokens send none; the others pass the
 * caller's access token along with the request.
 */
#include "app/cloud/account/account_api.h"

#include <QUrl>

#include <stdexcept>

namespace vellora::cloud {

QString accountDevicePath(const QString& deviceId) {
  // Percent-encoding escapes "/", so "a/b" becomes the single segment "a%2Fb", but it leaves dots
  // alone. That is why "." and ".." need this check of their own.
  if (deviceId.isEmpty() || deviceId == u"." || deviceId == u"..") {
    throw std::invalid_argument("conta: id de aparelho recusado");
  }
  return QStringLiteral("/v1/me/devices/") + QString::fromLatin1(QUrl::toPercentEncoding(deviceId));
}

QCoro::Task<TokenRefreshResponse> AccountApi::refresh(QString refreshToken) {
  auto send =
      http_.send("POST", QStringLiteral("/v1/auth/refresh"),
                 {.body = kit::JsonObject{{QStringLiteral("refresh_token"), refreshToken}}});
  const kit::JsonObject answer = co_await send;
  co_return TokenRefreshResponse::fromJson(answer);
}

QCoro::Task<AuthResponse> AccountApi::signInWithGoogle(const shell::ClientIdentity& identity,
                                                       QString deviceId, QString identityToken) {
  // `identity` is a reference held by the caller, so it is read here, before the first suspension,
  // and not after it.
  kit::JsonObject body{{QStringLiteral("id_token"), identityToken},
                       {QStringLiteral("device"), identity.toDeviceJson(deviceId)}};
  auto send = http_.send("POST", QStringLiteral("/v1/auth/google"), {.body = std::move(body)});
  const kit::JsonObject answer = co_await send;
  co_return AuthResponse::fromJson(answer);
}

QCoro::Task<> AccountApi::logout(QString accessToken) {
  auto send = http_.send("POST", QStringLiteral("/v1/auth/logout"), {.token = accessToken});
  co_await send;
}

QCoro::Task<QList<AccountDevice>> AccountApi::listDevices(QString accessToken) {
  auto send = http_.send("GET", QStringLiteral("/v1/me/devices"), {.token = accessToken});
  const kit::JsonObject answer = co_await send;
  co_return accountDevicesFromJson(answer);
}

QCoro::Task<> AccountApi::revokeDevice(QString accessToken, QString deviceId) {
  // A refused id throws inside the coroutine, so the caller sees the exception when awaiting the
  // task, and no request has gone out.
  const QString path = accountDevicePath(deviceId);
  auto send = http_.send("DELETE", path, {.token = accessToken});
  co_await send;
}

QCoro::Task<QString> AccountApi::deleteAccount(QString accessToken, QString confirmation) {
  auto send = http_.send(
      "DELETE", QStringLiteral("/v1/me"),
      {.body = kit::JsonObject{{QStringLiteral("confirm"), confirmation}}, .token = accessToken});
  const kit::JsonObject answer = co_await send;
  // The first member named "job_id" decides. If it is not a text, the loop stops and the call
  // fails just as it does when the member is missing, although the service has already answered
  // the deletion request.
  for (const auto& [name, value] : answer.members()) {
    if (name != u"job_id") continue;
    if (const auto* jobId = std::get_if<QString>(&value.data())) co_return *jobId;
    break;
  }
  throw sync::SyncNetworkException(QStringLiteral("bad_response"));
}

}  // namespace vellora::cloud
