/*
 * Carries out the user's pause, resume, send-now and folder choices by reading the settings store
 * and handing changes to it or to the supplied callbacks. A missing service makes the step that
 * needs it do nothing.
 */
#include "app/backup/settings/backup_settings_store.h"
#include "app/backup/status/backup_facade.h"

namespace vellora::backup {

QCoro::Task<> BackupFacade::pause() {
  if (!services_.settings) co_return;
  const std::optional<QString> account =
      services_.signedInAccountId ? services_.signedInAccountId() : std::nullopt;
  auto writing = services_.settings->setBackupUserPaused(true, account);
  co_await writing;
}

QCoro::Task<> BackupFacade::resumeIfUserPaused() {
  if (!services_.settings) co_return;
  auto reading = services_.settings->isBackupUserPaused();
  const bool paused = co_await reading;
  // Stopping here spares a write and a publication when there is no pause to lift.
  if (!paused) co_return;
  // Asked after the await, so it is the account signed in at this moment.
  const std::optional<QString> account =
      services_.signedInAccountId ? services_.signedInAccountId() : std::nullopt;
  auto writing = services_.settings->setBackupUserPaused(false, account);
  co_await writing;
}

QCoro::Task<> BackupFacade::resumeAndRunBackup() {
  auto resuming = resumeIfUserPaused();
  // The pause must be gone before the run starts; if lifting it throws, runNow is not called.
  co_await resuming;
  if (!services_.runNow) co_return;
  auto running = services_.runNow();
  co_await running;
}

QCoro::Task<> BackupFacade::setFolderIncluded(QString rootId, bool include) {
  if (!services_.settings || !services_.signedInAccountId) co_return;
  if (!services_.signedInAccountId()) co_return;
  auto reading = readAccountBackupSettings(*services_.settings, services_.signedInAccountId);
  BackupSettings settings = co_await reading;
  QSet<QString> excluded = settings.excludedFolders;
  if (include) {
    excluded.remove(rootId);
  } else {
    excluded.insert(rootId);
  }
  // Compares whole sets: with "a" and "b" excluded, including "b" leaves "a" and is saved, while
  // including "c" changes nothing and ends here.
  if (excluded == settings.excludedFolders || !services_.saveIntroFolderChoice) co_return;
  // The other switches travel on as read, since the callback takes a complete BackupSettings.
  settings.excludedFolders = std::move(excluded);
  auto saving = services_.saveIntroFolderChoice(std::move(settings));
  co_await saving;
}

}  // namespace vellora::backup
