// Sign-in with a provider's credential and sign-out: the account service's half of them.

#include "app/cloud/account/account_service.h"

#include "app/core/async_gate.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"

#include <QTimer>

#include <coroutine>

namespace vellora::cloud {

namespace {

// Two provider sign-outs, each counted down when it ends; the wait ends when both have, or
// when the time allowed runs out, whichever comes first.
struct ProviderSignOutWait {
  int pending = 2;
  bool finished = false;
  std::coroutine_handle<> waiter;

  void finish() {
    if (finished) return;
    finished = true;
    if (std::coroutine_handle<> handle = std::exchange(waiter, {})) {
      core::detail::resumeLater(handle);
    }
  }
};

struct ProviderSignOutAwaiter {
  std::shared_ptr<ProviderSignOutWait> wait;
  bool await_ready() const noexcept { return wait->finished; }
  void await_suspend(std::coroutine_handle<> handle) { wait->waiter = handle; }
  void await_resume() const noexcept {}
};

QCoro::Task<> signOutOneProvider(AuthProvider& provider,
                                 std::shared_ptr<ProviderSignOutWait> wait) {
  try {
    auto signOut = provider.signOut();
    co_await signOut;
  } catch (...) {
    // A provider that cannot sign out leaves nothing of ours behind.
  }
  if (--wait->pending == 0) wait->finish();
}

}  // namespace

QCoro::Task<SignInResult> AccountService::signIn(AuthProvider& provider) {
  core::assertUiThread("AccountService::signIn");
  auto asking = provider.signIn();
  const ProviderSignInResult proof = co_await asking;
  if (!proof.credential()) {
    switch (proof.failure().value_or(SignInFailure::failed)) {
      case SignInFailure::canceled:
        co_return SignInResult{SignInStatus::canceled, std::nullopt, std::nullopt};
      case SignInFailure::notConfigured:
        co_return SignInResult{SignInStatus::notConfigured, std::nullopt, std::nullopt};
      case SignInFailure::failed:
        break;
    }
    co_return SignInResult{SignInStatus::failed, std::nullopt, std::nullopt};
  }
  const ProviderCredential credential = *proof.credential();
  auto readingId = vault_.deviceId();
  const QString deviceId = co_await readingId;

  std::optional<AuthResponse> answer;
  std::optional<SignInResult> refused;
  try {
    auto call = api_.signInWithGoogle(identity_, deviceId, credential.identityToken);
    answer = co_await call;
  } catch (const sync::SyncNetworkException& error) {
    refused = SignInResult{SignInStatus::offline, std::nullopt, error.reason()};
  } catch (const sync::SyncApiException& error) {
    const bool notConfigured =
        error.status() == 503 && error.message().endsWith(QStringLiteral("_not_configured"));
    refused = SignInResult{notConfigured ? SignInStatus::notConfigured : SignInStatus::failed,
                           std::nullopt, error.message()};
  }
  if (refused) {
    core::logLine(u"conta",
                  QStringLiteral("entrada recusada: %1 (%2)")
                      .arg(core::enumText(refused->status), refused->message.value_or("")));
    co_return *refused;
  }

  AuthSession session;
  session.accessToken = answer->tokens.accessToken;
  session.accessExpiresAtMs = nowMs() + answer->tokens.expiresInSeconds * 1000;
  session.refreshToken = answer->tokens.refreshToken;
  session.user = answer->user;
  session.provider = QStringLiteral("google");
  session = session.withPhoto(credential.photoUrl);
  session.photoHidden = false;

  if (current_ && current_->user.id != session.user.id) photos_.clear();
  auto write = serializeVaultWrite([this, session] { return installSignedIn(session); });
  co_await write;
  core::logLine(u"conta", QStringLiteral("sessão iniciada: %1").arg(session.text()));
  AccountUser user = session.user;
  co_return SignInResult{SignInStatus::ok, std::move(user), std::nullopt};
}

QCoro::Task<> AccountService::installSignedIn(AuthSession session) {
  auto write = vault_.writeSession(session);
  co_await write;
  // Stored: from here on it is the session, and anything still running for the previous one
  // (a refresh) drops its result.
  ++generation_;
  current_ = session;
  restored_ = true;
  users_.publish(session.user);
  profiles_.publish(AccountProfile::of(session));
}

QCoro::Task<> AccountService::logout() {
  core::assertUiThread("AccountService::logout");
  if (!current_) co_return;
  auto providers = signOutProviders();
  try {
    auto tokenTask = accessToken();
    const QString token = co_await tokenTask;
    auto call = api_.logout(token);
    co_await call;
  } catch (const sync::SyncSessionLostException&) {
  } catch (const sync::SyncSignedOutException&) {
    // The session went while its token was fetched: nothing left to end at the service.
  } catch (const sync::SyncNetworkException& error) {
    core::logLine(u"conta", QStringLiteral("saída sem o servidor: ") + core::errorTypeName(error));
  } catch (const sync::SyncApiException& error) {
    core::logLine(u"conta", QStringLiteral("saída sem o servidor: ") + core::errorTypeName(error));
  }
  auto clear = clearLocal();
  co_await clear;
  co_await providers;
}

QCoro::Task<> AccountService::signOutProviders() {
  auto wait = std::make_shared<ProviderSignOutWait>();
  QTimer::singleShot(kProviderSignOutLimit, [wait] { wait->finish(); });
  // Both run at once; neither is waited for beyond the limit, and both go on by themselves.
  signOutOneProvider(google_, wait);
  signOutOneProvider(apple_, wait);
  ProviderSignOutAwaiter bothEnded{wait};
  co_await bothEnded;
}

}  // namespace vellora::cloud

namespace vellora::cloud {

QCoro::Task<> AccountService::ensurePhotoResolved() {
  core::assertUiThread("AccountService::ensurePhotoResolved");
  if (!current_) co_return;
  const quint64 generation = generation_;
  if (photoResolvedGeneration_ == generation) co_return;
  auto run = photoResolve_.run([this, session = *current_]() -> QCoro::Task<bool> {
    const bool wanted = session.provider == QStringLiteral("google") && !session.photoResolved &&
                        google_.available() && session.user.email &&
                        !session.user.email->trimmed().isEmpty();
    if (!wanted) co_return false;
    try {
      auto initializing = google_.ensureInitialized();
      co_await initializing;
    } catch (...) {
      // The photo stays as it is; the next session tries again.
    }
    co_return true;
  });
  co_await run;
  if (generation_ == generation) photoResolvedGeneration_ = generation;
}

}  // namespace vellora::cloud
