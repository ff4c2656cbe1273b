#pragma once

#include "app/cloud/account/sign_in_types.h"

#include <qcoro/qcorotask.h>

namespace vellora::cloud {

// An identity provider ("google", "apple" in the container). UI thread.
class AuthProvider {
 public:
  virtual ~AuthProvider() = default;
  // Whether the sign-in dialog may offer it.
  virtual bool available() const = 0;
  // Readies the provider once per run; whether it can sign in. Never raises on its own account.
  virtual QCoro::Task<bool> ensureInitialized() { co_return available(); }
  // A credential, or why there is none; never raises.
  virtual QCoro::Task<ProviderSignInResult> signIn() = 0;
  // Ends the provider's own sign-in state; failures are its own business.
  virtual QCoro::Task<> signOut() = 0;
  // Whether a sign-in is waiting for the user in the system browser, and ending that wait (the
  // sign-in then answers canceled). Providers without a browser never wait.
  virtual bool waitingForBrowser() const { return false; }
  virtual void cancel() {}
};

// The Apple provider as this build has it: never offered, never signs in.
class AppleAuthProvider final : public AuthProvider {
 public:
  bool available() const override { return false; }
  QCoro::Task<ProviderSignInResult> signIn() override {
    co_return ProviderSignInResult::failedWith(SignInFailure::notConfigured);
  }
  QCoro::Task<> signOut() override { co_return; }
};

}  // namespace vellora::cloud
