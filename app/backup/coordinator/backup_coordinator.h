#pragma once

// Keeps the backup engine bound to the signed-in account and asks it for cycles whenever
// something that matters changes: the account, the library listing, the backup settings, media
// changes from other devices, the wake-ups and the user's actions. Cycles repeat while they
// complete batches; then the wake-up that fits the engine's wait is armed. One for the app's
// life; collaborators are borrowed and must outlive it. UI thread only.

#include "app/backup/coordinator/background_scheduler.h"
#include "app/backup/presence/backup_devices.h"
#include "app/cloud/account/account_device.h"
#include "app/core/async_gate.h"
#include "app/core/shared_run.h"
#include "app/core/stream.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/library/library_index.h"
#include "app/views/data/feed.h"

#include <QList>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellora::backup {

class AlbumChangeTracker;
class BackupEngine;
class BackupSettingsStore;
class CatalogChangeUploader;
class HiddenMarkSync;
class ObjectTransferClient;

// The services the coordinator drives.
struct BackupCoordinatorParts {
  BackupEngine& engine;
  CatalogChangeUploader& uploader;
  BackupSettingsStore& settings;
  HiddenMarkSync& hidden;
  AlbumChangeTracker& albums;
  ObjectTransferClient& transfers;
  BackgroundScheduler& background;
  kit::TimerScheduler& timers;
};

// What the coordinator listens to and reads of the account, the sync engine and the library.
struct BackupCoordinatorSources {
  // The signed-in user's id on every change of the user (none: signed out).
  core::Stream<std::optional<QString>> accounts;
  // The current session's user id.
  std::function<std::optional<QString>()> currentAccount;
  // The account's device list.
  std::function<QCoro::Task<QList<cloud::AccountDevice>>()> listDevices;
  // Media changes announced by other devices.
  core::Stream<qint64> mediaChanges;
  views::Feed<library::LibraryIndexState> listing;
  views::Feed<QSet<QString>> hiddenKeys;
  // Empties the cache of cloud images of the account that goes.
  std::function<QCoro::Task<>()> clearCloudCache;
  // Deletes every backup of the account on the server, confirmed by the typed e-mail; raises
  // the server's refusal.
  std::function<QCoro::Task<>(QString confirm)> deleteAllBackups;
};

class BackupCoordinator {
 public:
  static constexpr qint64 kLibraryDebounceMs = 2000;
  static constexpr qint64 kWaitRetryMs = 60'000;

  BackupCoordinator(BackupCoordinatorParts parts, BackupCoordinatorSources sources);
  ~BackupCoordinator();
  BackupCoordinator(const BackupCoordinator&) = delete;
  BackupCoordinator& operator=(const BackupCoordinator&) = delete;

  // The first call starts the coordinator; every call answers that same start.
  core::SharedRun<> startBackupOnce();
  // Subscriptions, the engine's device provider and the first binding. Never fails.
  QCoro::Task<> start();
  // Unbinds the account bound now (clearing everything of it) and binds `accountId`.
  QCoro::Task<> switchAccount(std::optional<QString> accountId);
  // The cycle loop that serves this request: plain requests join the running loop, forced and
  // restart requests chain one loop behind it.
  core::SharedRun<> runCycles(bool force = false, bool restart = false);
  // Arms or cancels the background wake-up for the engine's pause.
  QCoro::Task<> updateBackground();
  // The user's actions (backup_coordinator_actions.cpp). Send now: without a current account
  // nothing; else a transfer client ready to upload and a forced loop.
  QCoro::Task<> runNow();
  // Deletes the account's cloud backup: the self-delete mark, the server's deletion (its
  // failure removes the mark and is raised, nothing else changes), then the engine stopped,
  // backup off, uploads aborted, the wake-up and the cloud cache cleared, and one more cycle
  // that finds the backup gone.
  QCoro::Task<> deleteCloudBackup(QString confirm);

  // The ids of the account's devices of this app; none on any failure.
  QCoro::Task<std::optional<QSet<QString>>> listBackupDevices();

  const std::optional<QString>& boundAccount() const { return account_; }
  BackupEngine& engine() { return parts_.engine; }
  BackgroundScheduler& background() { return parts_.background; }
  bool retryArmed() const { return retry_.isActive(); }
  bool debouncePending() const { return debounce_.isActive(); }

 private:
  QCoro::Task<> switchAccountLocked(std::optional<QString> accountId);
  QCoro::Task<> unbindAccount();
  QCoro::Task<> bindAccount(QString accountId);
  QCoro::Task<> cycleLoop(bool force);
  void armWake();
  void onLibraryChanged();
  void requestCycles();

  BackupCoordinatorParts parts_;
  BackupCoordinatorSources sources_;
  std::optional<QString> account_;
  kit::Timer retry_;
  kit::Timer debounce_;
  core::SharedRun<> cyclesHandle_;
  core::SharedRun<> startHandle_;
  std::vector<core::Subscription> subscriptions_;
  core::AsyncMutex switching_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::backup
