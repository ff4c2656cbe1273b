// SyncEngine's account binding: the local sync data belongs to one owner, kept in sync_meta,
// and the engine works for the signed-in user once a binding on its one serial chain has
// finished.

#include "app/core/error_name.h"
#include "app/sync/sync_engine.h"
#include "app/sync/sync_engine_waiters.h"

namespace vellora::sync {

namespace {

const QString kBindingOwnerKey = QStringLiteral("owner_user_id");
const QString kBindingOlderOwnerKey = QStringLiteral("user_id");
const QString kBindingClearPendingKey = QStringLiteral("clear_pending");

}  // namespace

QCoro::Task<> SyncEngine::bindAccount(std::optional<cloud::AccountUser> user, bool force) {
  const std::optional<QString> userId =
      user ? std::optional<QString>(user->id) : std::optional<QString>();
  // bindRequested_ tells "nothing asked yet" from "asked for nobody", since requestedUserId_ is
  // empty in both cases. Only the latest request is compared: after A then B, asking for A again
  // queues a third binding.
  if (!force && bindRequested_ && requestedUserId_ == userId) {
    if (std::shared_ptr<Waiters> latest = latestBinding_) {
      auto waiting = awaitSyncWaiters(std::move(latest));
      co_await waiting;
    }
    co_return;
  }
  bindRequested_ = true;
  // Recorded before the first await, so a call arriving while this one still queues for the lock
  // compares itself with this request.
  requestedUserId_ = userId;
  auto done = std::make_shared<Waiters>();
  latestBinding_ = done;
  auto alive = alive_;
  auto locking = bindingChain_.lock();
  core::AsyncMutex::Lock lock = co_await locking;
  if (!*alive) co_return;
  auto binding = runBinding(std::move(user));
  co_await binding;
  lock.release();
  done->fulfil();
}

// Turns every failure into a status instead of throwing; bindAccount relies on that to reach the
// lock release and fulfil its waiters. Before start() no step runs.
QCoro::Task<> SyncEngine::runBinding(std::optional<cloud::AccountUser> user) {
  if (!started_) co_return;
  auto alive = alive_;
  QString failure;
  try {
    auto steps = bindSteps(std::move(user));
    co_await steps;
  } catch (const std::exception& error) {
    failure = core::errorTypeName(error);
  } catch (...) {
    failure = QStringLiteral("Error");
  }
  if (!failure.isEmpty() && *alive) {
    emitStatus(
        status_.copyWith({.state = SyncState::error, .error = SyncError{"internal", failure}}));
  }
}

QCoro::Task<> SyncEngine::bindSteps(std::optional<cloud::AccountUser> user) {
  auto alive = alive_;
  // Reset first, so a signed-in user counts as blocked until the steps succeed; a failure or early
  // return leaves the engine unbound.
  boundUserId_.reset();
  // Signing out keeps the stored owner, cursor and outbox: the same user can resume later, and a
  // different one meets the owner check below.
  if (!user) {
    pendingSwitch_.reset();
    confirmedUserId_.reset();
    debounceTimer_.cancel();
    retryTimer_.cancel();
    auto stopping = socket_->stop();
    co_await stopping;
    auto counting = store_.outboxCount();
    const qint64 pending = co_await counting;
    if (!*alive) co_return;
    emitStatus(status_.copyWith({.state = SyncState::signedOut,
                                 .pending = pending,
                                 .realtime = false,
                                 .clearError = true}));
    co_return;
  }
  // A wipe that did not finish is finished first.
  auto readingPending = store_.getMeta(kBindingClearPendingKey);
  // The marker's presence counts, not its value. A completed wipe also drops the owner ids, so the
  // user then continues as a new owner.
  if (co_await readingPending) {
    auto wiping = quiesceAndWipe();
    if (!co_await wiping) co_return;
  }
  auto owning = ownerUserId();
  std::optional<QString> owner = co_await owning;
  // With owner "a", user "b" and 3 unsent rows, the switch is left pending with 3 and nothing is
  // wiped. With 0 rows, or once "b" is confirmed, the data is wiped and "b" goes on as a new
  // owner.
  if (owner && *owner != user->id) {
    auto counting = store_.outboxCount();
    const qint64 unsent = co_await counting;
    if (!*alive) co_return;
    if (unsent > 0 && confirmedUserId_ != user->id) {
      // The previous owner's changes would be lost: the user decides.
      pendingSwitch_ = PendingAccountSwitch{unsent};
      debounceTimer_.cancel();
      retryTimer_.cancel();
      auto stopping = socket_->stop();
      co_await stopping;
      if (!*alive) co_return;
      emitStatus(status_.copyWith({.state = SyncState::accountSwitchPending,
                                   .pending = unsent,
                                   .realtime = false,
                                   .clearError = true}));
      co_return;
    }
    auto wiping = quiesceAndWipe();
    if (!co_await wiping) co_return;
    // Matches the store, where the wipe dropped the owner, and so lets the new-owner setup below
    // run.
    owner.reset();
  }
  pendingSwitch_.reset();
  confirmedUserId_.reset();
  // The owner is written last: if this is cut off earlier, the next binding finds no owner and
  // repeats the setup. Removing first_sync_done makes adoptOnFirstSync run again, and the adopt
  // flag keeps it from queueing local records.
  if (!owner) {
    cursor_ = 0;
    auto storing = store_.setMeta(QStringLiteral("cursor"), QStringLiteral("0"));
    co_await storing;
    auto forgetting = store_.setMeta(QStringLiteral("first_sync_done"), std::nullopt);
    co_await forgetting;
    auto adopting = store_.setMeta(settings_meta::kAdopt.toString(), QStringLiteral("1"));
    co_await adopting;
    auto owned = store_.setMeta(kBindingOwnerKey, user->id);
    co_await owned;
  }
  auto counting = store_.outboxCount();
  const qint64 pending = co_await counting;
  if (!*alive) co_return;
  // Must come before requestSync, since isAccountSwitchBlocked holds until the bound user equals
  // the session's.
  boundUserId_ = user->id;
  settingsDirty_ = true;
  emitStatus(status_.copyWith({.state = SyncState::idle, .pending = pending, .clearError = true}));
  socket_->start();
  // Not awaited, because that would keep the binding chain locked for a whole cycle.
  auto requesting = requestSync();
  Q_UNUSED(requesting);
}

QCoro::Task<std::optional<QString>> SyncEngine::ownerUserId() {
  auto reading = store_.getMeta(kBindingOwnerKey);
  const std::optional<QString> owner = co_await reading;
  if (owner) co_return owner;
  auto readingOlder = store_.getMeta(kBindingOlderOwnerKey);
  const std::optional<QString> older = co_await readingOlder;
  if (!older) co_return std::nullopt;
  // The new key is written before the older one is dropped; a stop in between leaves both, and the
  // new one is read first.
  auto moving = store_.setMeta(kBindingOwnerKey, *older);
  co_await moving;
  auto dropping = store_.setMeta(kBindingOlderOwnerKey, std::nullopt);
  co_await dropping;
  co_return older;
}

bool SyncEngine::isAccountSwitchBlocked() const {
  if (suspended_ || pendingSwitch_ || clearFailed_) return true;
  const std::optional<cloud::AccountUser> user = sessionUser();
  const std::optional<QString> userId =
      user ? std::optional<QString>(user->id) : std::optional<QString>();
  // Two empty values are equal, so being signed out with nobody bound does not block. Session "b"
  // with nobody bound does, and so does no session with "a" still bound.
  return userId != boundUserId_;
}

// The running cycle must end first, or it could write into the store while it is being emptied.
QCoro::Task<bool> SyncEngine::quiesceAndWipe() {
  auto quiescing = quiesce();
  co_await quiescing;
  auto wiping = clearLocalSyncData();
  if (co_await wiping) co_return true;
  auto marking = markClearFailed();
  co_await marking;
  co_return false;
}

// Timers go first so that none fires during the wait. Keeping new cycles away is up to the
// callers: signOut and deleteAccount raise suspended_, and bindSteps has reset the bound user.
QCoro::Task<> SyncEngine::quiesce() {
  debounceTimer_.cancel();
  retryTimer_.cancel();
  if (std::shared_ptr<Waiters> running = runningWaiters_) {
    auto waiting = awaitSyncWaiters(std::move(running));
    co_await waiting;
  }
}

}  // namespace vellora::sync
