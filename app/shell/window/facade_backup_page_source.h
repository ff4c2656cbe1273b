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

// The settings' backup page over the app's backup facade: a status watcher of its own while
// the page source lives, the status line in the backup's wording, and the signed-in account's
// e-mail. Sending, pausing, the cache, the deletion and the estimate stay inert here until
// their parts arrive. `facade` must outlive it. UI thread only.
class FacadeBackupPageSource final : public views::BackupPageSource {
 public:
  FacadeBackupPageSource(backup::BackupFacade& facade,
                         std::function<std::optional<cloud::AccountUser>()> user,
                         std::function<std::optional<l10n::TimeFormat>()> timeFormat);
  ~FacadeBackupPageSource() override;

  backup::BackupStatus status() const override { return watcher_.status().value(); }
  core::Stream<int> changes() const override { return ticks_.stream(); }
  QString statusLine(const QWidget* context, const QDateTime& now,
                     bool withProgress) const override;
  int downloadsTotal() const override { return 0; }
  std::optional<QString> accountEmail() const override;

  QCoro::Task<> sendNow() override { co_return; }
  QCoro::Task<> pause() override { co_return; }
  QCoro::Task<> resumeIfUserPaused() override { co_return; }
  QCoro::Task<qint64> cloudCacheBytes() override { co_return 0; }
  QCoro::Task<> clearCloudCache() override { co_return; }
  QCoro::Task<> deleteCloudBackup(QString) override { co_return; }
  QCoro::Task<QList<views::BackupFolderEstimate>> estimateBackup(views::BackupSettings) override {
    co_return {};
  }

 private:
  backup::BackupStatusWatcher watcher_;
  std::function<std::optional<cloud::AccountUser>()> user_;
  std::function<std::optional<l10n::TimeFormat>()> timeFormat_;
  core::Publisher<int> ticks_;
  int tick_ = 0;
  core::Subscription statuses_;
  core::Subscription speeds_;
};

}  // namespace vellora::shell
