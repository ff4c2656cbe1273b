/*
 * Keeps the newest status in latest_, and update() works out from it, from the value shown so far
 * and from two timers what to publish. A sync from 0 to 400 ms is never shown, as its end cancels
 * the delay; one from 0 to 700 ms shows at 500 and stays until 1500.
 */
#include "app/sync/home_sync_status.h"

#include "app/core/ui_thread.h"

#include <utility>

namespace vellora::sync {

QString HomeSyncStatusValue::toString() const {
  return QStringLiteral("HomeSyncStatusValue(shown: %1, canRefresh: %2, pulled: %3)")
      .arg(shown ? core::enumText(shown->state) : QStringLiteral("null"),
           canRefresh ? QStringLiteral("true") : QStringLiteral("false"),
           pulled ? QStringLiteral("true") : QStringLiteral("false"));
}

HomeSyncStatus::HomeSyncStatus(const SyncStatusSource& source, kit::TimerScheduler& timers)
    : timers_(timers), latest_(source.currentStatus()) {
  core::assertUiThread("HomeSyncStatus");
  subscription_ = source.statusChanges().listen([this](const SyncStatus& status) {
    if (disposed_) return;
    latest_ = status;
    update();
  });
  update();
}

HomeSyncStatus::~HomeSyncStatus() {
  dispose();
}

void HomeSyncStatus::dispose() {
  disposed_ = true;
  showDelay_.cancel();
  hold_.cancel();
  subscription_.cancel();
}

void HomeSyncStatus::update() {
  if (disposed_) return;
  const SyncStatus& cur = latest_;
  const std::optional<SyncStatus> prev = published_.value().shown;
  const bool prevSyncing = prev && prev->state == SyncState::syncing;

  std::optional<SyncStatus> shown;
  if (cur.state != SyncState::syncing) {
    showDelay_.cancel();
    delayElapsed_ = false;
    if (isShownSyncState(cur.state)) {
      // A state worth showing ends the hold early, so an error replaces a visible sync at once.
      hold_.cancel();
      shown = cur;
    } else if (prevSyncing && hold_.isActive()) {
      shown = prev;  // a visible sync stays until its hold ends
    } else {
      hold_.cancel();
    }
  } else if (prevSyncing) {
    // Also covers a sync that starts while an earlier one is still held: it takes over without a
    // new delay.
    shown = cur;
  } else if (delayElapsed_) {
    showSyncing();
    return;
  } else {
    // Further syncing statuses must not restart the delay, or frequent ones would keep putting it
    // off.
    if (!showDelay_.isActive()) {
      showDelay_ = timers_.singleShot(kShowDelayMs, [this] {
        showDelay_.cancel();
        if (disposed_) return;
        delayElapsed_ = true;
        update();
      });
    }
    // Until the delay ends the card keeps what it had, such as the error from before this sync.
    shown = prev;
  }
  publish(std::move(shown));
}

void HomeSyncStatus::showSyncing() {
  showDelay_.cancel();
  hold_ = timers_.singleShot(kHoldMs, [this] {
    // update() keeps a finished sync visible while the hold is active, so the hold has to end
    // first.
    hold_.cancel();
    update();
  });
  publish(latest_);
}

void HomeSyncStatus::publish(std::optional<SyncStatus> shown) {
  // Taken from the latest status, not the shown one: refreshing is off after a sign-out even while
  // a held sync is still visible.
  const bool canRefresh = latest_.state != SyncState::off && latest_.state != SyncState::signedOut;
  published_.set(HomeSyncStatusValue{std::move(shown), canRefresh, false});
}

}  // namespace vellora::sync
