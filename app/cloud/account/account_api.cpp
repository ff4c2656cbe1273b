#include "app/cloud/account/account_api.h"

namespace vellora::cloud {

QCoro::Task<TokenRefreshResponse> AccountApi::refresh(QString refreshToken) {
  auto send =
      http_.send("POST", QStringLiteral("/v1/auth/refresh"),
                 {.body = kit::JsonObject{{QStringLiteral("refresh_token"), refreshToken}}});
  const kit::JsonObject answer = co_await send;
  co_return TokenRefreshResponse::fromJson(answer);
}

QCoro::Task<AuthResponse> AccountApi::signInWithGoogle(const shell::ClientIdentity& identity,
                                                       QString deviceId, QString identityToken) {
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

}  // namespace vellora::cloud
