#pragma once

#include "app/core/async_gate.h"
#include "app/core/enum_text.h"
#include "app/core/value_notifier.h"
#include "app/views/hidden/idle_timer.h"
#include "app/views/hidden/local_authenticator.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace vellora::shell {
class DesktopPreferences;
}

namespace vellora::views {

VELLORA_ENUM(HiddenUnlockResult, unlocked, deviceNotSecured, cancelled, failed)

// The lock of the Hidden section. The section shows only after the platform confirmed the
// computer's owner; it locks again when the user leaves it or after the chosen minutes
// without a key or pointer event. The window drives it (enterSection, leaveSection, unlock)
// and follows `unlocked`. One authentication at a time: requests while one runs share it.
// UI thread only.
class HiddenLockController {
 public:
  static constexpr qint64 kDefaultLockDelayMs = 300'000;

  HiddenLockController(std::shared_ptr<LocalAuthenticator> authenticator, IdleTimer& idleTimer,
                       shell::DesktopPreferences& preferences);
  ~HiddenLockController();
  HiddenLockController(const HiddenLockController&) = delete;
  HiddenLockController& operator=(const HiddenLockController&) = delete;

  // The section may be shown.
  const core::ValueNotifier<bool>& unlocked() const { return unlocked_; }
  // The last unlock succeeded only because the computer has no password or no biometrics.
  const core::ValueNotifier<bool>& openedUnsecured() const { return openedUnsecured_; }

  QCoro::Task<HiddenUnlockResult> unlock(QString reason);
  void lock();
  void enterSection();
  void leaveSection();
  // Reads the stored minutes into the lock delay and answers it in milliseconds.
  QCoro::Task<qint64> reloadLockDuration();
  // Reloads the delay and restarts the inactivity timer of an unlocked section: a new delay
  // counts from its save.
  QCoro::Task<> rearm();
  // Opens the section without authentication and without the inactivity timer, for a
  // system that has no local authentication; only while in the section.
  void openWithoutLock();

  bool inSection() const { return inSection_; }
  bool armed() const { return armed_; }
  qint64 lockDelayMs() const { return lockDelayMs_; }

 private:
  QCoro::Task<HiddenUnlockResult> authenticate(QString reason);
  void markUnlocked();

  std::shared_ptr<LocalAuthenticator> authenticator_;
  IdleTimer& idleTimer_;
  shell::DesktopPreferences& preferences_;
  core::ValueNotifier<bool> unlocked_{false};
  core::ValueNotifier<bool> openedUnsecured_{false};
  bool inSection_ = false;
  core::SharedLoad<HiddenUnlockResult> pendingUnlock_;
  qint64 lockDelayMs_ = kDefaultLockDelayMs;
  bool armed_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace vellora::views
