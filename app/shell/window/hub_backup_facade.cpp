#include "app/shell/window/hub_backup_facade.h"

#include "app/backup/settings/backup_settings_store.h"
#include "app/backup/status/backup_facade.h"
#include "app/backup/status/backup_status_texts.h"

namespace vellora::shell {

HubBackupFacade::HubBackupFacade(backup::BackupFacade& facade,
                                 backup::BackupSettingsStore& settings,
                                 std::function<std::optional<l10n::TimeFormat>()> timeFormat)
    : facade_(facade), settings_(settings), timeFormat_(std::move(timeFormat)) {}

HubBackupFacade::~HubBackupFacade() {
  stopWatching();
}

void HubBackupFacade::startWatching() {
  if (watcher_) return;
  watcher_ = std::make_unique<backup::BackupStatusWatcher>(facade_);
  watcherStatuses_ = watcher_->status().changes().listen([this](const BackupStatus& status) {
    statuses_.publish(status);
    changes_.publish(++revision_);
  });
  watcherSpeeds_ = watcher_->speed().changes().listen(
      [this](const std::optional<qint64>& speed) { speeds_.publish(speed); });
  watcher_->start();
  statuses_.publish(watcher_->status().value());
  changes_.publish(++revision_);
}

void HubBackupFacade::stopWatching() {
  watcherStatuses_.cancel();
  watcherSpeeds_.cancel();
  watcher_.reset();
}

std::optional<QString> HubBackupFacade::account() const {
  return watcher_ ? watcher_->status().value().accountId : std::nullopt;
}

std::vector<BackupNotice> HubBackupFacade::notices(const BackupStatus& status,
                                                   QDateTime now) const {
  return backup::backupNotices(status, now);
}

QCoro::Task<bool> HubBackupFacade::isIntroAnswered() {
  const std::optional<QString> id = account();
  if (!id) co_return true;
  auto reading = settings_.isIntroAnswered(*id);
  co_return co_await reading;
}

QCoro::Task<> HubBackupFacade::sendNow() {
  co_return;
}

QCoro::Task<> HubBackupFacade::pauseOrResume() {
  co_return;
}

QCoro::Task<QSet<QString>> HubBackupFacade::excludedFolders() {
  auto reading = settings_.read(account());
  const backup::BackupSettings settings = co_await reading;
  co_return settings.excludedFolders;
}

QCoro::Task<> HubBackupFacade::setFolderIncluded(QString rootId, bool included) {
  const std::optional<QString> id = account();
  auto reading = settings_.read(id);
  backup::BackupSettings settings = co_await reading;
  if (included) {
    settings.excludedFolders.remove(rootId);
  } else {
    settings.excludedFolders.insert(rootId);
  }
  auto saving = settings_.save(settings, id);
  co_await saving;
}

QCoro::Task<std::optional<QString>> HubBackupFacade::dismissedCard(QString) {
  auto reading = settings_.cardDismissed();
  co_return co_await reading;
}

QCoro::Task<> HubBackupFacade::setDismissedCard(QString, QString noticeId) {
  auto writing = settings_.setCardDismissed(std::move(noticeId));
  co_await writing;
}

std::optional<qint64> HubBackupFacade::speed() const {
  return watcher_ ? watcher_->speed().value() : std::nullopt;
}

std::optional<l10n::TimeFormat> HubBackupFacade::timeFormat() const {
  return timeFormat_ ? timeFormat_() : std::nullopt;
}

QString HubBackupFacade::menuStatusLine(const QWidget* context, const QDateTime& now) const {
  if (!watcher_) return {};
  return backup::backupMenuStatusLine(backup::BackupTextContext::of(context, timeFormat()),
                                      watcher_->status().value(), now)
      .value_or(QString());
}

}  // namespace vellora::shell
