#include "app/shell/window/facade_backup_page_source.h"

#include "app/backup/status/backup_status_texts.h"

#include <QWidget>

namespace vellora::shell {

FacadeBackupPageSource::FacadeBackupPageSource(
    backup::BackupFacade& facade, std::function<std::optional<cloud::AccountUser>()> user,
    std::function<std::optional<l10n::TimeFormat>()> timeFormat)
    : watcher_(facade), user_(std::move(user)), timeFormat_(std::move(timeFormat)) {
  statuses_ = watcher_.status().changes().listen(
      [this](const backup::BackupStatus&) { ticks_.publish(++tick_); });
  speeds_ = watcher_.speed().changes().listen(
      [this](const std::optional<qint64>&) { ticks_.publish(++tick_); });
  watcher_.start();
}

FacadeBackupPageSource::~FacadeBackupPageSource() {
  statuses_.cancel();
  speeds_.cancel();
  watcher_.dispose();
}

QString FacadeBackupPageSource::statusLine(const QWidget* context, const QDateTime& now,
                                           bool withProgress) const {
  const auto texts =
      backup::BackupTextContext::of(context, timeFormat_ ? timeFormat_() : std::nullopt);
  return backup::backupStatusLine(texts, watcher_.status().value(), now,
                                  withProgress ? watcher_.speed().value() : std::nullopt);
}

std::optional<QString> FacadeBackupPageSource::accountEmail() const {
  const std::optional<cloud::AccountUser> user = user_ ? user_() : std::nullopt;
  return user ? user->email : std::nullopt;
}

}  // namespace vellora::shell
