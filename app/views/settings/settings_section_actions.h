#pragma once

#include "app/core/value_notifier.h"
#include "app/views/settings/backup_section_controller.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vellora::views {

class ThumbnailCacheSettings;

// The gallery section's cache line and its Clear button. One clearing at a time; the usage
// is none while unknown or while clearing. Owned by the section's view: when it is gone, a
// running step ends without touching it. UI thread only.
class GallerySectionCache {
 public:
  // `toast` is told whether a clearing succeeded.
  GallerySectionCache(ThumbnailCacheSettings& cache, std::function<void(bool cleared)> toast)
      : cache_(cache), toast_(std::move(toast)) {}

  const core::ValueNotifier<std::optional<qint64>>& usage() const { return usage_; }
  const core::ValueNotifier<bool>& clearing() const { return clearing_; }

  QCoro::Task<> readUsage();
  QCoro::Task<> clearThumbnailCache();

 private:
  ThumbnailCacheSettings& cache_;
  std::function<void(bool)> toast_;
  core::ValueNotifier<std::optional<qint64>> usage_{std::nullopt};
  core::ValueNotifier<bool> clearing_{false};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The folders section's backup switches: the account's settings, read when the section opens,
// followed through the settings published while it is shown, and after a failed switch; a
// failed read keeps what is shown. UI thread only.
class BackupFoldersSection {
 public:
  explicit BackupFoldersSection(SettingsBackupFacade& backup) : backup_(backup) {}

  const core::ValueNotifier<std::optional<BackupSettings>>& settings() const { return settings_; }
  QCoro::Task<> loadFolders();
  // Takes the excluded folders of every published settings value, then reads them once (a
  // second call only reads them again).
  void watchSettings();
  // Shows the switch at once, then stores it; a failure is logged ("configurações: a pasta não
  // mudou no backup: ") and the folders are read again.
  QCoro::Task<> changeFolderBackup(QString rootId, bool include);

 private:
  SettingsBackupFacade& backup_;
  core::Subscription published_;
  bool watching_ = false;
  core::ValueNotifier<std::optional<BackupSettings>> settings_{std::nullopt};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The download folder row: the chosen root id, read again after the dialog's change action
// (a folder choice) ended. UI thread only.
class DownloadFolderSetting {
 public:
  DownloadFolderSetting(std::function<QCoro::Task<>()> changeAction,
                        std::function<QCoro::Task<std::optional<QString>>()> readFolder)
      : changeAction_(std::move(changeAction)), readFolder_(std::move(readFolder)) {}

  const core::ValueNotifier<std::optional<QString>>& folderId() const { return folderId_; }
  QCoro::Task<> reload();
  QCoro::Task<> change();

 private:
  std::function<QCoro::Task<>()> changeAction_;
  std::function<QCoro::Task<std::optional<QString>>()> readFolder_;
  core::ValueNotifier<std::optional<QString>> folderId_{std::nullopt};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::views
