/*
 * Turns the facade's session and status streams into two notifiers, the status and the upload
 * speed. start() listens to the session, switchTo() follows the statuses or falls back to the
 * signed-out one, and take() stores each status and takes or gives back the shared speed ticker.
 * ticking_ records whether this watcher holds the ticker, so that acquire and release stay paired.
 */
#include "app/backup/status/backup_status_watcher.h"

#include "app/backup/status/backup_facade.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"

namespace vellora::backup {

BackupStatusWatcher::BackupStatusWatcher(BackupFacade& facade) : facade_(facade) {}

BackupStatusWatcher::~BackupStatusWatcher() {
  dispose();
}

void BackupStatusWatcher::start() {
  core::assertUiThread("BackupStatusWatcher::start");
  if (started_ || disposed_) return;
  started_ = true;
  sessionUsers_ = facade_.sessionUsers().listen(
      [this](const std::optional<cloud::AccountUser>& user) { switchTo(user.has_value()); });
  // Applies the session that exists now; if the listener has already switched on, statuses_ is
  // active and this changes nothing.
  switchTo(facade_.hasSession());
}

void BackupStatusWatcher::switchTo(bool on) {
  if (disposed_) return;
  if (!on) {
    statuses_.cancel();
    take(BackupStatus::signedOut());
    return;
  }
  if (statuses_.active()) return;
  statuses_ = facade_.statusStream().listen([this](const BackupStatus& status) {
    // A listener that throws must not break the hub's other listeners; the last status stays.
    try {
      take(status);
    } catch (const std::exception& error) {
      core::logLine(u"backup",
                    QStringLiteral("o retrato não chegou: ") + core::errorTypeName(error));
    }
  });
}

void BackupStatusWatcher::take(const BackupStatus& status) {
  if (disposed_) return;
  const bool need = needsSpeed(status);
  if (need != ticking_) {
    ticking_ = need;
    if (need) {
      facadeSpeed_ = facade_.speed().changes().listen(
          [this](const std::optional<qint64>& speed) { speed_.set(speed); });
      facade_.acquireStatusTicker();
    } else {
      facadeSpeed_.cancel();
      facade_.releaseStatusTicker();
      // Without this the last speed would outlive the sending it measured.
      speed_.set(std::nullopt);
    }
  }
  // Set last, so a status listener finds the ticker already matching the status.
  status_.set(status);
}

void BackupStatusWatcher::dispose() {
  if (disposed_) return;
  disposed_ = true;
  sessionUsers_.cancel();
  statuses_.cancel();
  if (ticking_) {
    facadeSpeed_.cancel();
    facade_.releaseStatusTicker();
    ticking_ = false;
  }
}

}  // namespace vellora::backup
