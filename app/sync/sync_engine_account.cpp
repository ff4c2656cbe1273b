// SyncEngine's account operations: the wipe of the local sync data, sign-out, the pending
// switch's two ways out, and the deletion of the account. A wipe marks "clear_pending" first,
// so one cut off half way is finished by the next binding.

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/sync/settings_sync_adapter.h"
#include "app/sync/sync_engine.h"

namespace vellora::sync {

namespace {

const QString kAccountClearPendingKey = QStringLiteral("clear_pending");

// What a wipe leaves in sync_meta: the clock, this device, and what each synced setting last
// held (so that writing the same value again is not taken for a change).
QStringList accountKeptMetaKeys() {
  QStringList kept{kHlcLastKey.toString(), kHlcOffsetKey.toString(), QStringLiteral("hlc_device")};
  for (const QString& key : syncedSettingsKeys()) kept << settings_meta::seenKey(key);
  return kept;
}

}  // namespace

// Built to be repeated: the marker goes in first and comes out last, so a stop or a failed store
// call in between leaves it set and bindSteps runs the whole wipe again. Members change only once
// the store is done; after a failure the cursor, flags and status stay as they were.
QCoro::Task<bool> SyncEngine::clearLocalSyncData() {
  auto alive = alive_;
  bool wiped = false;
  try {
    auto marking = store_.setMeta(kAccountClearPendingKey, QStringLiteral("1"));
    co_await marking;
    auto emptying = store_.clearOutbox();
    co_await emptying;
    if (settingsAdapter_) {
      auto clearing = settingsAdapter_->clearLocal();
      co_await clearing;
    }
    auto unparking = store_.clearParked();
    co_await unparking;
    // Written before the bulk delete, which spares the clock keys, so the clock rows that survive
    // are current.
    auto persisting = clockPersistence_.persistClock();
    co_await persisting;
    QStringList kept = accountKeptMetaKeys();
    // The owner ids and the marker outlive the bulk delete and are dropped one by one at the end.
    kept << QStringLiteral("owner_user_id") << QStringLiteral("user_id") << kAccountClearPendingKey;
    auto deleting = store_.deleteMetaExcept(kept);
    co_await deleting;
    const QStringList flags{settings_meta::kAdopt.toString(),
                            QStringLiteral("settings_left_by_owner"),
                            QStringLiteral("snapshot_pending")};
    // Set after the bulk delete, which would remove them. The adopt flag makes adoptOnFirstSync
    // queue no local records, and the left-by-owner flag reaches adoptLocalSettings as true.
    for (const QString& flag : flags) {
      auto flagging = store_.setMeta(flag, QStringLiteral("1"));
      co_await flagging;
    }
    // The marker must stay last: a stop between two of these drops still finds it and repeats the
    // wipe.
    const QStringList owners{QStringLiteral("owner_user_id"), QStringLiteral("user_id"),
                             kAccountClearPendingKey};
    for (const QString& key : owners) {
      auto dropping = store_.setMeta(key, std::nullopt);
      co_await dropping;
    }
    wiped = true;
  } catch (const std::exception& error) {
    core::logLine(u"sync",
                  QStringLiteral("falha ao apagar os dados locais: ") + core::errorTypeName(error));
  }
  // The local copy of the shared flag can be read even if the engine was destroyed during an
  // await; members may be touched only after this check.
  if (!wiped || !*alive) co_return false;
  cursor_ = 0;
  forceSnapshot_ = false;
  clearFailed_ = false;
  settingsDirty_ = true;
  emitStatus(status_.copyWith({.clearLastSyncAt = true, .pending = 0, .clearError = true}));
  co_return true;
}

// The flag is raised before the first await, so isAccountSwitchBlocked already holds while the
// socket stops. It falls when a later clearLocalSyncData completes.
QCoro::Task<> SyncEngine::markClearFailed() {
  clearFailed_ = true;
  debounceTimer_.cancel();
  retryTimer_.cancel();
  auto alive = alive_;
  auto stopping = socket_->stop();
  co_await stopping;
  if (!*alive) co_return;
  emitStatus(status_.copyWith(
      {.state = SyncState::error, .realtime = false, .error = SyncError{"clear_failed"}}));
}

QCoro::Task<SignOutResult> SyncEngine::signOut(bool force) {
  if (!signedIn()) co_return SignOutResult{SignOutStatus::notSignedIn, 0, false, false};
  // The outbox still holds the previous owner's changes here. They are neither pushed nor wiped,
  // so the result reports 0 unsent and nothing cleared, whatever the outbox holds.
  if (pendingSwitch_) {
    auto abandoning = abandonAccountSwitch();
    co_await abandoning;
    co_return SignOutResult{SignOutStatus::signedOut, 0, false, false};
  }
  auto counting = store_.outboxCount();
  qint64 unsent = co_await counting;
  bool offline = false;
  // One cycle gets the chance to push, then the rows are counted again: with 5 before and 2 after,
  // an unforced call answers unsentChanges with 2, while a forced one goes on and loses those 2.
  // With nothing to send, offline stays false.
  if (unsent >= 1) {
    auto pushing = requestSync();
    co_await pushing;
    auto recounting = store_.outboxCount();
    unsent = co_await recounting;
    offline = status_.state == SyncState::offline;
  }
  if (unsent != 0 && !force) {
    co_return SignOutResult{SignOutStatus::unsentChanges, unsent, offline, false};
  }
  SignOutResult result;
  // Holds off new cycles until the steps end. The exception is kept and rethrown later so that the
  // flag falls on failure too; left up, it would block the engine for good.
  suspended_ = true;
  std::exception_ptr failure;
  try {
    auto steps = signOutSteps(unsent, offline, &result);
    co_await steps;
  } catch (...) {
    failure = std::current_exception();
  }
  suspended_ = false;
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

// The marker is stored before the logout, so if the app stops between logout and wipe, the next
// binding of a user finishes the wipe.
QCoro::Task<> SyncEngine::signOutSteps(qint64 unsent, bool offline, SignOutResult* result) {
  auto quiescing = quiesce();
  co_await quiescing;
  auto marking = store_.setMeta(kAccountClearPendingKey, QStringLiteral("1"));
  co_await marking;
  std::exception_ptr failure;
  try {
    auto leaving = account_.logout();
    co_await leaving;
  } catch (...) {
    // A catch handler cannot co_await, so the failure is kept and the marker is removed outside
    // it.
    failure = std::current_exception();
  }
  if (failure) {
    // Nothing is wiped for a sign-out that did not happen.
    auto unmarking = store_.setMeta(kAccountClearPendingKey, std::nullopt);
    co_await unmarking;
    std::rethrow_exception(failure);
  }
  // Stops the socket and resets the bound user before the data goes. If a binding to nobody was
  // already the latest request, this only waits for it.
  auto unbinding = bindAccount(std::nullopt);
  co_await unbinding;
  // A failed wipe does not undo the sign-out: the status is still signedOut, with cleared false.
  auto wiping = clearLocalSyncData();
  const bool cleared = co_await wiping;
  *result = SignOutResult{SignOutStatus::signedOut, unsent, offline, cleared};
}

// A failing logout throws out of here with the switch still pending. The stored owner and its
// outbox are left alone, so that owner can sign in again and carry on.
QCoro::Task<> SyncEngine::abandonAccountSwitch() {
  if (!pendingSwitch_) co_return;
  auto leaving = account_.logout();
  co_await leaving;
  auto unbinding = bindAccount(std::nullopt);
  co_await unbinding;
  pendingSwitch_.reset();
  confirmedUserId_.reset();
}

QCoro::Task<> SyncEngine::confirmAccountSwitch() {
  const std::optional<cloud::AccountUser> user = sessionUser();
  if (!pendingSwitch_ || !user) co_return;
  // Lets bindSteps past its unsent check for this user id only. The binding is forced because the
  // one that raised the switch was for the same user, and an unforced call would merely wait for
  // it.
  confirmedUserId_ = user->id;
  auto binding = bindAccount(user, true);
  co_await binding;
}

QCoro::Task<std::optional<PendingAccountSwitch>> SyncEngine::refreshAccountBinding() {
  if (!started_) co_return std::nullopt;
  auto binding = bindAccount(sessionUser());
  co_await binding;
  const std::optional<PendingAccountSwitch> pending = pendingSwitch_;
  co_return pending;
}

QCoro::Task<QString> SyncEngine::deleteAccount(QString confirmation) {
  suspended_ = true;
  std::exception_ptr failure;
  QString jobId;
  try {
    auto quiescing = quiesce();
    co_await quiescing;
    auto deleting = account_.deleteAccount(std::move(confirmation));
    jobId = co_await deleting;
    auto unbinding = bindAccount(std::nullopt);
    co_await unbinding;
    auto resetting = resetAfterDeletion();
    co_await resetting;
  } catch (...) {
    failure = std::current_exception();
  }
  suspended_ = false;
  // If a session remains, as after a refused deletion, the cycles held back get a fresh start;
  // suspended_ must be down before that. The task is not awaited: a QCoro task runs on when its
  // handle is dropped.
  if (signedIn()) {
    auto requesting = requestSync();
    Q_UNUSED(requesting);
  }
  if (failure) std::rethrow_exception(failure);
  co_return jobId;
}

// With the marker set, a full wipe is already due and the next binding of a user does it.
// Otherwise the owner id goes with the rest of the meta, as it is not among the kept keys, so
// whoever binds next counts as a new owner.
QCoro::Task<> SyncEngine::resetAfterDeletion() {
  auto reading = store_.getMeta(kAccountClearPendingKey);
  if (co_await reading) co_return;
  auto persisting = clockPersistence_.persistClock();
  co_await persisting;
  auto deleting = store_.deleteMetaExcept(accountKeptMetaKeys());
  co_await deleting;
  // Kept, these rows would go to the next account as removals (their stamps are gone) and the
  // parked stamps would beat its values; the local values themselves stay and are adopted.
  auto emptying = store_.clearOutbox();
  co_await emptying;
  auto unparking = store_.clearParked();
  co_await unparking;
  cursor_ = 0;
  forceSnapshot_ = false;
  emitStatus(status_.copyWith({.clearLastSyncAt = true, .pending = 0}));
}

}  // namespace vellora::sync
