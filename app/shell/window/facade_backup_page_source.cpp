/*
 * Feeds the settings' backup page from one status watcher, whose status and speed changes both
 * become ticks that tell the page to read again. Pause, resume and send now go to the facade. The
 * optional actions are checked at each call, and an empty one yields 0, no folders or no work.
 */
#include "app/shell/window/facade_backup_page_source.h"

#include "app/backup/status/backup_facade.h"
#include "app/backup/status/backup_status_texts.h"

#include <QWidget>

namespace vellora::shell {

FacadeBackupPageSource::FacadeBackupPageSource(
    backup::BackupFacade& facade, std::function<std::optional<cloud::AccountUser>()> user,
    std::function<std::optional<l10n::TimeFormat>()> timeFormat, BackupPageActions actions)
    : facade_(facade),
      actions_(std::move(actions)),
      watcher_(facade),
      user_(std::move(user)),
      timeFormat_(std::move(timeFormat)) {
  // Both subscriptions precede start(), so a change published while the watcher starts already
  // ticks. The shared counter gives every tick a new number.
  statuses_ = watcher_.status().changes().listen(
      [this](const backup::BackupStatus&) { ticks_.publish(++tick_); });
  speeds_ = watcher_.speed().changes().listen(
      [this](const std::optional<qint64>&) { ticks_.publish(++tick_); });
  watcher_.start();
}

FacadeBackupPageSource::~FacadeBackupPageSource() {
  // Both callbacks capture this object, so they are cancelled before the watcher is disposed of
  // and nothing it publishes then can reach them.
  statuses_.cancel();
  speeds_.cancel();
  watcher_.dispose();
}

QString FacadeBackupPageSource::statusLine(const QWidget* context, const QDateTime& now,
                                           bool withProgress) const {
  // An unset callback and one that answers none both leave the time format open.
  const auto texts =
      backup::BackupTextContext::of(context, timeFormat_ ? timeFormat_() : std::nullopt);
  // The speed is passed on only when progress is wanted.
  return backup::backupStatusLine(texts, watcher_.status().value(), now,
                                  withProgress ? watcher_.speed().value() : std::nullopt);
}

std::optional<QString> FacadeBackupPageSource::accountEmail() const {
  // None covers three cases: no callback, nobody signed in, or an account without an e-mail.
  const std::optional<cloud::AccountUser> user = user_ ? user_() : std::nullopt;
  return user ? user->email : std::nullopt;
}

QCoro::Task<> FacadeBackupPageSource::sendNow() {
  auto running = facade_.resumeAndRunBackup();
  co_await running;
}

QCoro::Task<> FacadeBackupPageSource::pause() {
  auto pausing = facade_.pause();
  co_await pausing;
}

QCoro::Task<> FacadeBackupPageSource::resumeIfUserPaused() {
  auto resuming = facade_.resumeIfUserPaused();
  co_await resuming;
}

QCoro::Task<qint64> FacadeBackupPageSource::cloudCacheBytes() {
  if (!actions_.cloudCacheBytes) co_return 0;
  auto counting = actions_.cloudCacheBytes();
  const qint64 bytes = co_await counting;
  co_return bytes;
}

QCoro::Task<> FacadeBackupPageSource::clearCloudCache() {
  if (!actions_.clearCloudCache) co_return;
  auto clearing = actions_.clearCloudCache();
  co_await clearing;
}

QCoro::Task<> FacadeBackupPageSource::deleteCloudBackup(QString confirmation) {
  if (!actions_.deleteCloudBackup) co_return;
  auto deleting = actions_.deleteCloudBackup(std::move(confirmation));
  co_await deleting;
}

QCoro::Task<QList<views::BackupFolderEstimate>> FacadeBackupPageSource::estimateBackup(
    views::BackupSettings settings) {
  // Without an estimate action the list is empty, which looks the same as an estimate that found
  // no folders.
  if (!actions_.estimate) co_return QList<views::BackupFolderEstimate>{};
  auto estimating = actions_.estimate(std::move(settings));
  QList<views::BackupFolderEstimate> folders = co_await estimating;
  co_return folders;
}

}  // namespace vellora::shell
