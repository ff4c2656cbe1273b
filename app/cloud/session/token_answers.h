#pragma once

#include "app/cloud/session/account_user.h"
#include "app/kit/base/json_text.h"

#include <QString>

namespace vellora::cloud {

// The answer of POST /v1/auth/refresh.
struct TokenRefreshResponse {
  QString accessToken;
  QString refreshToken;
  qint64 expiresInSeconds = 0;

  // Raises SyncNetworkException "bad_response" when a member is missing or mistyped.
  static TokenRefreshResponse fromJson(const kit::JsonObject& answer);
  bool operator==(const TokenRefreshResponse&) const = default;
};

// The answer of a sign-in: the tokens and the account.
struct AuthResponse {
  TokenRefreshResponse tokens;
  AccountUser user;

  // Raises SyncNetworkException "bad_response" when a member is missing or mistyped.
  static AuthResponse fromJson(const kit::JsonObject& answer);
  bool operator==(const AuthResponse&) const = default;
};

}  // namespace vellora::cloud
