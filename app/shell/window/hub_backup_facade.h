#pragma once

#include "app/backup/status/backup_status_watcher.h"
#include "app/shell/window/window_collaborators.h"
#include "app/views/account/account_actions.h"

#include <functional>
#include <memory>

namespace vellora::backup {
class BackupFacade;
class BackupSettingsStore;
}  // namespace vellora::backup

namespace vellora::views {
class BackupIntroPresenter;
}

namespace vellora::shell {

// The window's backup over the app's backup facade: a status watcher of its own while the
// window watches (so the upload speed is sampled only while a window shows a sending backup),
// the status cards, the intro (its answer kept by the status hub, at most one shown at a
// time), send now, pause or resume, the folders left out and the dismissed card. It also
// gives the account card the backup's line. Without `intro`, showIntro does nothing.
//
// `facade` and `settings` must outlive it. UI thread only.
class HubBackupFacade final : public WindowBackupFacade, public views::BackupMenuStatus {
 public:
  HubBackupFacade(backup::BackupFacade& facade, backup::BackupSettingsStore& settings,
                  std::function<std::optional<l10n::TimeFormat>()> timeFormat,
                  std::shared_ptr<views::BackupIntroPresenter> intro = nullptr);
  ~HubBackupFacade() override;

  core::Stream<BackupStatus> statusChanges() const override { return statuses_.stream(); }
  void startWatching() override;
  void stopWatching() override;
  std::vector<BackupNotice> notices(const BackupStatus& status, QDateTime now) const override;
  QCoro::Task<bool> isIntroAnswered() override;
  void showIntro(WindowContext context, BackupStatus status) override;
  QCoro::Task<> sendNow() override;
  QCoro::Task<> pauseOrResume() override;
  QCoro::Task<QSet<QString>> excludedFolders() override;
  QCoro::Task<> setFolderIncluded(QString rootId, bool included) override;
  QCoro::Task<std::optional<QString>> dismissedCard(QString accountId) override;
  QCoro::Task<> setDismissedCard(QString accountId, QString noticeId) override;
  std::optional<qint64> speed() const override;
  core::Stream<std::optional<qint64>> speedChanges() const override { return speeds_.stream(); }
  std::optional<l10n::TimeFormat> timeFormat() const override;

  // The account card's backup line (empty when there is none to show) and its changes.
  QString menuStatusLine(const QWidget* context, const QDateTime& now) const override;
  core::Stream<int> changes() const override { return changes_.stream(); }

 private:
  std::optional<QString> account() const;

  backup::BackupFacade& facade_;
  backup::BackupSettingsStore& settings_;
  std::function<std::optional<l10n::TimeFormat>()> timeFormat_;
  // Shared with a running show, which keeps the presenter alive past the window.
  std::shared_ptr<views::BackupIntroPresenter> intro_;
  std::shared_ptr<bool> introShowing_ = std::make_shared<bool>(false);
  std::unique_ptr<backup::BackupStatusWatcher> watcher_;
  core::Publisher<BackupStatus> statuses_;
  core::Publisher<std::optional<qint64>> speeds_;
  core::Publisher<int> changes_;
  int revision_ = 0;
  core::Subscription watcherStatuses_;
  core::Subscription watcherSpeeds_;
};

}  // namespace vellora::shell
