/*
 * Lets settings tests run against a backup store in memory, a real thumbnail cache and a
 * preferences file in a temporary directory. Public flags make a call fail or wait, counters
 * record calls made, and a test may set either at any point. A change made through the backup
 * interface shows up only in the stored settings; only a change made from elsewhere is also
 * published on the stream. The rig at the end wires the device stores together, with time coming
 * from a manual clock, and its members build on one another in the order they are declared.
 */
#pragma once

#include "app/core/clock.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/library/thumbnail_disk_cache.h"
#include "app/shell/desktop_preferences.h"
#include "app/shell/preference_store.h"
#include "app/shell/preferences_file.h"
#include "app/views/hidden/hidden_lock_controller.h"
#include "app/views/hidden/idle_timer.h"
#include "app/views/hidden/local_authenticator.h"
#include "app/views/settings/backup_section_controller.h"
#include "app/views/settings/thumbnail_cache_settings.h"
#include "tests/app/shell/settings_rig.h"

#include <QTemporaryDir>

#include <qcoro/qcorotimer.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vellora::testing {

// A store that holds one account's backup settings in memory.
class MemoryBackupFacade final : public views::SettingsBackupFacade {
 public:
  views::BackupSettings stored;
  bool failReads = false;
  bool failFolderWrites = false;
  int folderWrites = 0;
  int introAnswers = 0;
  int writes = 0;

  bool signedIn() const override { return true; }
  QCoro::Task<views::BackupSettings> readAccountBackupSettings() override {
    // The co_return below makes this a coroutine, so the exception is kept in the task and reaches
    // the caller at its co_await, not at the call itself.
    if (failReads) throw StoreFailure();
    views::BackupSettings copy = stored;
    co_return copy;
  }
  QCoro::Task<> saveIntroFolderChoice(views::BackupSettings settings) override {
    ++writes;
    stored = settings;
    co_return;
  }
  QCoro::Task<> markIntroAnswered() override {
    ++introAnswers;
    co_return;
  }
  QCoro::Task<> setFolderIncluded(QString rootId, bool included) override {
    // Counted before the failure check, so a refused write still raises the count while the
    // excluded folders stay as they were.
    ++folderWrites;
    if (failFolderWrites) throw StoreFailure();
    if (included) {
      stored.excludedFolders.remove(rootId);
    } else {
      stored.excludedFolders.insert(rootId);
    }
    co_return;
  }
  core::Stream<views::BackupSettings> storedChanges() const override {
    return storedChanges_.stream();
  }
  core::Stream<std::optional<QString>> accountChanges() const override {
    return accountChanges_.stream();
  }
  // The settings changed elsewhere (another window, the sync engine).
  void changeElsewhere(views::BackupSettings settings) {
    // Stored before publishing, so a listener that reads the settings again on the signal gets the
    // new ones.
    stored = settings;
    storedChanges_.publish(stored);
  }

 private:
  core::Publisher<views::BackupSettings> storedChanges_;
  core::Publisher<std::optional<QString>> accountChanges_;
};

// The real disk cache's limit and size; clearing waits until the test lets it end.
class HeldThumbnailCache final : public views::ThumbnailCacheSettings {
 public:
  // Keeps only a reference: the cache must outlive this object.
  explicit HeldThumbnailCache(library::ThumbnailDiskCache& cache) : cache_(cache) {}

  int clears = 0;
  bool hold = false;
  bool failClear = false;

  QCoro::Task<> clearThumbnails() override {
    // Counted before the wait, so a test can tell that clearing has begun while hold still keeps
    // it open.
    ++clears;
    while (hold) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    // Read only after the wait, so a test can decide on failure while the clearing is held. A
    // failed clearing leaves the disk cache untouched.
    if (failClear) throw StoreFailure();
    auto clearing = cache_.clear();
    co_await std::move(clearing);
  }
  QCoro::Task<> setLimitBytes(qint64 bytes) override {
    auto limiting = cache_.setLimit(bytes);
    co_await std::move(limiting);
  }
  QCoro::Task<qint64> usageBytes() override {
    auto reading = cache_.totalBytes();
    co_return co_await std::move(reading);
  }

 private:
  library::ThumbnailDiskCache& cache_;
};

// Confirms the owner at once.
class ConfirmingAuthenticator final : public views::LocalAuthenticator {
 public:
  QCoro::Task<> authenticate(QString) override { co_return; }
};

// The device-local stores of one computer: a preferences file of its own, the Hidden lock and
// a thumbnail disk cache.
struct DeviceRig {
  // Declared first and so destroyed last: the directory of the preferences file stays until the
  // stores using it are gone.
  QTemporaryDir dir;
  shell::PreferenceStore store{
      std::make_shared<shell::PreferencesFile>(dir.filePath("device-preferences.json"))};
  shell::DesktopPreferences preferences{store};
  core::ManualClock clock;
  kit::ManualTimerScheduler timers{clock};
  views::IdleTimer idle{timers};
  views::HiddenLockController lock{std::make_shared<ConfirmingAuthenticator>(), idle, preferences};
  library::ThumbnailDiskCache diskCache{clock};
  HeldThumbnailCache thumbnails{diskCache};
  MemoryBackupFacade backup;
};

}  // namespace vellora::testing
