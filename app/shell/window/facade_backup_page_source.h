#pragma once

#include "app/backup/status/backup_status_watcher.h"
#include "app/cloud/session/account_user.h"
#include "app/l10n/hour_format.h"
#include "app/views/settings/backup_page_source.h"

#include <functional>
#include <memory>

namespace vellora::backup {
class BackupFacade;
}

namespace vellora::shell {

// What the page runs beyond the facade: the cloud image cache, the coordinator's deletion of
// the cloud backup and the estimate. A null one does nothing (no bytes, no folders).
struct BackupPageActions {
  std::function<QCoro::Task<qint64>()> cloudCacheBytes;
  std::function<QCoro::Task<>()> clearCloudCache;
  std::function<QCoro::Task<>(QString confirm)> deleteCloudBackup;
  std::function<QCoro::Task<QList<views::BackupFolderEstimate>>(views::BackupSettings)> estimate;
};

// The settings' backup page over the app's backup facade: a status watcher of its own while
// the page source lives, the status line in the backup's wording, the signed-in account's
// e-mail, the facade's pause, resume and send now, and `actions`. No download progress source
// exists yet, so downloadsTotal stays 0. `facade` must outlive it. UI thread only.
class FacadeBackupPageSource final : public views::BackupPageSource {
 public:
  FacadeBackupPageSource(backup::BackupFacade& facade,
                         std::function<std::optional<cloud::AccountUser>()> user,
                         std::function<std::optional<l10n::TimeFormat>()> timeFormat,
                         BackupPageActions actions = {});
  ~FacadeBackupPageSource() override;

  backup::BackupStatus status() const override { return watcher_.status().value(); }
  core::Stream<int> changes() const override { return ticks_.stream(); }
  QString statusLine(const QWidget* context, const QDateTime& now,
                     bool withProgress) const override;
  int downloadsTotal() const override { return 0; }
  std::optional<QString> accountEmail() const override;

  QCoro::Task<> sendNow() override;
  QCoro::Task<> pause() override;
  QCoro::Task<> resumeIfUserPaused() override;
  QCoro::Task<qint64> cloudCacheBytes() override;
  QCoro::Task<> clearCloudCache() override;
  QCoro::Task<> deleteCloudBackup(QString confirmation) override;
  QCoro::Task<QList<views::BackupFolderEstimate>> estimateBackup(
      views::BackupSettings settings) override;

 private:
  backup::BackupFacade& facade_;
  BackupPageActions actions_;
  backup::BackupStatusWatcher watcher_;
  std::function<std::optional<cloud::AccountUser>()> user_;
  std::function<std::optional<l10n::TimeFormat>()> timeFormat_;
  core::Publisher<int> ticks_;
  int tick_ = 0;
  core::Subscription statuses_;
  core::Subscription speeds_;
};

}  // namespace vellora::shell
