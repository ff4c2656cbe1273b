#pragma once

#include "app/cloud/session/account_user.h"
#include "app/core/enum_text.h"

#include <QString>

#include <optional>

namespace vellora::cloud {

// Why a provider gave no credential.
VELLORA_ENUM(SignInFailure, canceled, notConfigured, failed)
// How a sign-in ended; text forms "SignInStatus.ok" etc.
VELLORA_ENUM(SignInStatus, ok, canceled, notConfigured, failed, offline)

// What a provider proved: its name, the identity token for the cloud, the account's photo.
struct ProviderCredential {
  QString provider;
  QString identityToken;
  std::optional<QString> photoUrl;

  bool operator==(const ProviderCredential&) const = default;
};

// A provider's answer: a credential or a failure, exactly one.
class ProviderSignInResult {
 public:
  static ProviderSignInResult of(ProviderCredential credential) {
    return ProviderSignInResult(std::move(credential), std::nullopt);
  }
  static ProviderSignInResult failedWith(SignInFailure failure) {
    return ProviderSignInResult(std::nullopt, failure);
  }

  const std::optional<ProviderCredential>& credential() const { return credential_; }
  const std::optional<SignInFailure>& failure() const { return failure_; }

  bool operator==(const ProviderSignInResult&) const = default;

 private:
  ProviderSignInResult(std::optional<ProviderCredential> credential,
                       std::optional<SignInFailure> failure)
      : credential_(std::move(credential)), failure_(failure) {}

  std::optional<ProviderCredential> credential_;
  std::optional<SignInFailure> failure_;
};

// The answer of a sign-in: the user only with ok; the message is the service's reason code or
// the network failure's reason.
struct SignInResult {
  SignInStatus status = SignInStatus::failed;
  std::optional<AccountUser> user;
  std::optional<QString> message;

  bool operator==(const SignInResult&) const = default;
};

}  // namespace vellora::cloud
