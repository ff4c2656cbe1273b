/*
 * Gives one window its view of the app's backup. While a watcher exists, its status and speed are
 * republished through publishers owned here, so listeners may subscribe before watching starts and
 * stay subscribed after it stops. The account, the speed, the pause state and the menu line are
 * read straight from the watcher and count as absent without one. Commands go to the app's backup
 * facade, and stored answers come from the settings store or the status hub.
 */
#include "app/shell/window/hub_backup_facade.h"

#include "app/backup/settings/backup_settings_store.h"
#include "app/backup/status/backup_facade.h"
#include "app/backup/status/backup_status_hub.h"
#include "app/backup/status/backup_status_texts.h"
#include "app/views/backup/backup_intro_presenter.h"

namespace vellora::shell {

namespace {

// One intro at a time: the flag is down again when the dialog's answer is handled.
QCoro::Task<> hubShowIntroOnce(std::shared_ptr<views::BackupIntroPresenter> intro,
                               std::shared_ptr<bool> showing, WindowContext context) {
  // The by-value parameters hold the presenter and the flag until the answer comes, even if the
  // object that started the show goes first.
  auto showingIntro = intro->show(std::move(context));
  co_await showingIntro;
  *showing = false;
}

}  // namespace

HubBackupFacade::HubBackupFacade(backup::BackupFacade& facade,
                                 backup::BackupSettingsStore& settings,
                                 std::function<std::optional<l10n::TimeFormat>()> timeFormat,
                                 std::shared_ptr<views::BackupIntroPresenter> intro)
    : facade_(facade),
      settings_(settings),
      timeFormat_(std::move(timeFormat)),
      intro_(std::move(intro)) {}

HubBackupFacade::~HubBackupFacade() {
  stopWatching();
}

void HubBackupFacade::startWatching() {
  if (watcher_) return;
  watcher_ = std::make_unique<backup::BackupStatusWatcher>(facade_);
  // Both listeners are attached before start(), so a change made while starting is passed on too.
  watcherStatuses_ = watcher_->status().changes().listen([this](const BackupStatus& status) {
    statuses_.publish(status);
    changes_.publish(++revision_);
  });
  watcherSpeeds_ = watcher_->speed().changes().listen(
      [this](const std::optional<qint64>& speed) { speeds_.publish(speed); });
  watcher_->start();
  // Published by hand, so listeners get a status even when start() changes nothing; one that did
  // change may reach them twice.
  statuses_.publish(watcher_->status().value());
  changes_.publish(++revision_);
}

// The subscriptions go before the watcher they listen to, as their callbacks write to this object.
// Nothing is published here, so listeners keep the last status they got.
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

// Without an account the answer counts as given, so no intro is called for. The hub is asked when
// there is one, otherwise the settings store.
QCoro::Task<bool> HubBackupFacade::isIntroAnswered() {
  const std::optional<QString> id = account();
  if (!id) co_return true;
  backup::BackupStatusHub* hub = facade_.services().hub;
  if (!hub) {
    auto reading = settings_.isIntroAnswered(*id);
    co_return co_await reading;
  }
  auto reading = hub->isIntroAnswered(*id);
  co_return co_await reading;
}

void HubBackupFacade::showIntro(WindowContext context, BackupStatus) {
  if (!intro_ || *introShowing_) return;
  *introShowing_ = true;
  // The flag is raised before this call because a QCoro task starts running at once and may lower
  // it again before returning. Dropping the task does not stop it.
  auto showing = hubShowIntroOnce(intro_, introShowing_, std::move(context));
  Q_UNUSED(showing);
}

QCoro::Task<> HubBackupFacade::sendNow() {
  auto sending = facade_.resumeAndRunBackup();
  co_await sending;
}

QCoro::Task<> HubBackupFacade::pauseOrResume() {
  // Without a watcher the backup counts as not paused, so the call pauses it.
  const bool paused = watcher_ && watcher_->status().value().userPaused;
  if (paused) {
    auto resuming = facade_.resumeIfUserPaused();
    co_await resuming;
  } else {
    auto pausing = facade_.pause();
    co_await pausing;
  }
}

QCoro::Task<QSet<QString>> HubBackupFacade::excludedFolders() {
  auto reading = settings_.read(account());
  const backup::BackupSettings settings = co_await reading;
  co_return settings.excludedFolders;
}

// The facade writes nothing when the set stays the same, and runs cycles after a change.
QCoro::Task<> HubBackupFacade::setFolderIncluded(QString rootId, bool included) {
  auto setting = facade_.setFolderIncluded(std::move(rootId), included);
  co_await setting;
}

// The account is not passed on to the store, here or in setDismissedCard.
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
