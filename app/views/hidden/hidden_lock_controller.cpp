/*
 * Keeps the Hidden section's lock state and ties it to authentication, presence in the section and
 * an inactivity timer. enterSection() has to come first, because an authentication that ends
 * outside the section is answered as cancelled. A successful one goes through markUnlocked(),
 * which starts the timer whose callback is lock(); leaving the section locks too. Coroutines hold
 * a weak reference to alive_ and check it after suspending, before they touch members.
 */
#include "app/views/hidden/hidden_lock_controller.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/shell/desktop_preferences.h"

#include <utility>

namespace vellora::views {

HiddenLockController::HiddenLockController(std::shared_ptr<LocalAuthenticator> authenticator,
                                           IdleTimer& idleTimer,
                                           shell::DesktopPreferences& preferences)
    : authenticator_(std::move(authenticator)), idleTimer_(idleTimer), preferences_(preferences) {}

HiddenLockController::~HiddenLockController() {
  // The timer belongs to someone else and its callback captures this object, so it must not fire
  // afterwards.
  if (armed_) idleTimer_.stop();
}

QCoro::Task<HiddenUnlockResult> HiddenLockController::unlock(QString reason) {
  if (unlocked_.value()) co_return HiddenUnlockResult::unlocked;
  auto attempt = pendingUnlock_.run([this, reason] { return authenticate(reason); });
  const HiddenUnlockResult result = co_await std::move(attempt);
  co_return result;
}

QCoro::Task<HiddenUnlockResult> HiddenLockController::authenticate(QString reason) {
  std::weak_ptr<int> alive = alive_;
  try {
    auto asking = authenticator_->authenticate(std::move(reason));
    co_await std::move(asking);
  } catch (const HiddenUnlockCancelled&) {
    co_return HiddenUnlockResult::cancelled;
  } catch (const LocalAuthFailure& failure) {
    if (alive.expired()) co_return HiddenUnlockResult::cancelled;
    const bool noSecurity = failure.code() == QStringLiteral("noCredentialsSet") ||
                            failure.code() == QStringLiteral("noBiometricsEnrolled");
    if (!noSecurity) {
      core::logLine(u"ocultos",
                    QStringLiteral("falha na autenticação: ") + core::errorTypeName(failure));
      co_return HiddenUnlockResult::failed;
    }
    if (!inSection_) co_return HiddenUnlockResult::cancelled;
    // Set before markUnlocked(), so whoever follows unlocked_ finds this value already settled.
    openedUnsecured_.set(true);
    markUnlocked();
    co_return HiddenUnlockResult::deviceNotSecured;
  } catch (const std::exception& e) {
    core::logLine(u"ocultos", QStringLiteral("falha na autenticação: ") + core::errorTypeName(e));
    co_return HiddenUnlockResult::failed;
  }
  // The user may have left the section while the prompt was up.
  if (alive.expired() || !inSection_) co_return HiddenUnlockResult::cancelled;
  openedUnsecured_.set(false);
  markUnlocked();
  co_return HiddenUnlockResult::unlocked;
}

void HiddenLockController::markUnlocked() {
  unlocked_.set(true);
  armed_ = true;
  idleTimer_.start(lockDelayMs_, [this] { lock(); });
}

void HiddenLockController::lock() {
  armed_ = false;
  idleTimer_.stop();
  openedUnsecured_.set(false);
  unlocked_.set(false);
}

void HiddenLockController::enterSection() {
  if (inSection_) return;
  inSection_ = true;
  // Until the read finishes, an unlock uses the previous delay; a timer already running keeps the
  // delay it was started with.
  auto reloading = reloadLockDuration();  // runs on by itself
}

void HiddenLockController::leaveSection() {
  if (!inSection_) return;
  // Cleared before locking, so an authentication still pending can't reopen the section when it
  // completes.
  inSection_ = false;
  lock();
}

QCoro::Task<qint64> HiddenLockController::reloadLockDuration() {
  std::weak_ptr<int> alive = alive_;
  auto reading = preferences_.hiddenLockMinutes();
  const int minutes = co_await std::move(reading);
  if (alive.expired()) co_return kDefaultLockDelayMs;
  // Widened before multiplying, so the product is computed in 64 bits; 5 minutes give 300,000 ms.
  lockDelayMs_ = qint64(minutes) * 60'000;
  const qint64 delay = lockDelayMs_;
  co_return delay;
}

QCoro::Task<> HiddenLockController::rearm() {
  std::weak_ptr<int> alive = alive_;
  auto reloading = reloadLockDuration();
  co_await std::move(reloading);
  if (alive.expired()) co_return;
  // A section opened by openWithoutLock() is unlocked but not armed, so it gets no timer here
  // either.
  if (armed_ && unlocked_.value()) idleTimer_.start(lockDelayMs_, [this] { lock(); });
}

void HiddenLockController::openWithoutLock() {
  if (!inSection_) return;
  unlocked_.set(true);
}

}  // namespace vellora::views
