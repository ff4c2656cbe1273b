/*
 * Carries sign-out and account deletion to the account service and answers the remaining engine
 * calls at once, with no pending switch and no sync work. signOut touches the service only when a
 * session exists.
 */
#include "app/views/account/session_sync_engine.h"

#include "app/cloud/account/account_service.h"

namespace vellora::views {

// The force flag goes unnamed because it changes nothing here. Without a session the result is a
// default one; otherwise signedOut is reported once logout has finished, and an exception from
// logout reaches the caller.
QCoro::Task<sync::SignOutResult> SessionSyncEngine::signOut(bool) {
  if (!account_.currentSession()) co_return sync::SignOutResult{};
  auto loggingOut = account_.logout();
  co_await loggingOut;
  co_return sync::SignOutResult{sync::SignOutStatus::signedOut, 0, false, false};
}

QCoro::Task<std::optional<sync::PendingAccountSwitch>> SessionSyncEngine::refreshAccountBinding() {
  co_return std::nullopt;
}

QCoro::Task<> SessionSyncEngine::confirmAccountSwitch() {
  co_return;
}

QCoro::Task<> SessionSyncEngine::abandonAccountSwitch() {
  co_return;
}

QCoro::Task<QString> SessionSyncEngine::deleteAccount(QString confirmation) {
  auto deleting = account_.deleteAccount(std::move(confirmation));
  const QString job = co_await deleting;
  co_return job;
}

QCoro::Task<> SessionSyncEngine::requestSync() {
  co_return;
}

}  // namespace vellora::views
