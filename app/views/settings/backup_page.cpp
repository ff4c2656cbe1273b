/*
 * Shows the state of the cloud backup and starts its actions. The page is rebuilt whenever the
 * source, the settings controller or the folder roots report a change, and build() picks a layout
 * from the source's current status. Switches and folder boxes edit the controller's pending
 * settings, while buttons start coroutines on the source, directly or through
 * BackupSectionActions, which adds the question and the toasts. The cache size and the folder
 * estimate are read asynchronously, kept in members and shown by a later rebuild. Such coroutines
 * can outlast the page, so they check that it still exists before they touch it again.
 */
#include "app/views/settings/backup_page.h"

#include "app/backup/actions/run_logged_backup_action.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/kit/mg/activity_indicator.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/progress_bar.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/mg/toast_controller.h"
#include "app/kit/mg/wrap_layout.h"
#include "app/kit/qf/checkbox.h"
#include "app/kit/qf/icons.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/switch.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/number_format.h"
#include "app/l10n/tessaran_sync/tessaran_sync_localizations.h"
#include "app/views/settings/backup_section_controller.h"
#include "app/views/settings/folders_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>

namespace vellora::views {

using namespace vellora::kit;
using backup::BackupHeadline;
using backup::BackupStatus;
using database::BackupExclusion;

namespace {

// Starts nothing itself: a QCoro task already runs when it is created, and dropping the handle
// does not cancel it. Nobody awaits the task, so its coroutine has to deal with its own errors.
void startDetachedBackupPageTask(QCoro::Task<> task) {
  Q_UNUSED(task);
}

QWidget* backupPageText(const QString& text, MgStyledLabel::StyleOf style,
                        const QString& key = QString()) {
  auto* label = new MgStyledLabel(text, std::move(style));
  // Plain text keeps characters such as "<" in a text from being read as markup, which QLabel
  // would otherwise try to detect.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (!key.isEmpty()) label->setObjectName(key);
  return label;
}

MgStyledLabel::StyleOf backupBody14() {
  return [](const QWidget* place) { return QfTypography::body14(place); };
}

MgStyledLabel::StyleOf backupSmall12() {
  return [](const QWidget* place) { return QfTypography::secondary12(place); };
}

void addBackupHeading(QVBoxLayout& column, const QString& text, int gap) {
  column.addSpacing(gap);
  column.addWidget(settingsHeading(text));
}

// The warning icon of the deleted-elsewhere row, 16 px, 2 px from the top.
class BackupWarningIcon final : public QWidget {
 public:
  // The height is the 2 px offset plus the 16 px icon; a 16 px widget would cut off the icon's
  // lower edge.
  BackupWarningIcon() { setFixedSize(16, 18); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintQfIcon(painter, QRectF(0, 2, 16, 16), QfIcons::warning, 16,
                QfPalette::of(this).secondaryText(), this);
  }
};

// "id:count|…" over the roots in their order; a root without a tree node counts 0.
QString backupEstimateSignature(const SettingsFoldersState& folders) {
  // Serves to tell whether a new estimate is needed. Roots "a" with 3 items and "b" without a node
  // give "a:3|b:0"; adding, removing or reordering roots or a changed count gives another text,
  // while a changed name does not.
  QStringList parts;
  for (const library::LibraryRoot& root : folders.roots) {
    parts << root.id + QStringLiteral(":") + QString::number(folders.itemCounts.value(root.id, 0));
  }
  return parts.join(u'|');
}

}  // namespace

QCoro::Task<> BackupSectionActions::clearCache(QWidget* context) {
  // The widget may be destroyed during the wait. The QPointer then turns null and the toast is
  // skipped, though the clearing itself goes on.
  QPointer<QWidget> shown(context);
  try {
    auto clearing = source_.clearCloudCache();
    co_await clearing;
  } catch (const std::exception& error) {
    // A failure ends here with a log entry and a toast and is not passed on, so the caller cannot
    // tell it from success and has to read the cache size again.
    core::logLine(u"backup",
                  QStringLiteral("o cache não foi limpo: ") + core::errorTypeName(error));
    if (shown) {
      toasts_.show(shown, l10n::AppLocalizations::of(shown)->cacheClearFailed(),
                   MgToastKind::error);
    }
    co_return;
  }
  if (shown) {
    toasts_.show(shown, l10n::AppLocalizations::of(shown)->cloudCacheClearedToast(),
                 MgToastKind::success);
  }
}

// Asks, deletes and reports. The result is true only if the deletion ran and threw no
// std::exception; a declined question, a missing account e-mail and a deletion already under way
// all give false.
QCoro::Task<bool> BackupSectionActions::deleteBackup(QWidget* context, BackupStatus status) {
  QPointer<QWidget> shown(context);
  const std::optional<QString> email = source_.accountEmail();
  // The deletion is confirmed with the account's e-mail: without one nothing is asked.
  if (!shown || !email || email->trimmed().isEmpty() || busy_ || !askDelete_) co_return false;
  const auto app = l10n::AppLocalizations::of(shown);
  const QString locale = app->localeName();
  // The count includes the cloud trash, because it is deleted too: 120 items in the cloud and 5 in
  // the trash are announced as 125.
  const QString message =
      app->deleteBackupMessage(l10n::formatCount(status.cloudCount + status.trashedCount, locale),
                               l10n::formatByteSizeAt(status.usedBytes, shown));
  auto asking = askDelete_(shown, message, *email);
  const bool confirmed = co_await asking;
  // Checked again because the question can stay open for long: meanwhile another deletion may have
  // begun or the widget may be gone.
  if (!confirmed || busy_ || !shown) co_return false;
  busy_ = true;
  bool deleted = true;
  try {
    // Passes on the e-mail read before the question, so the deletion is requested for the account
    // that was shown there.
    auto deleting = source_.deleteCloudBackup(*email);
    co_await deleting;
  } catch (const std::exception& error) {
    deleted = false;
    core::logLine(u"backup",
                  QStringLiteral("o backup não foi apagado: ") + core::errorTypeName(error));
  }
  busy_ = false;
  if (!shown) co_return deleted;
  // Looked up anew instead of reusing `app`, since the language may have changed during the waits.
  const auto texts = l10n::AppLocalizations::of(shown);
  // No conditional operator over the texts: GCC 12 destroys its temporary twice in a coroutine.
  if (deleted) {
    toasts_.show(shown, texts->backupDeletedToast(), MgToastKind::success);
  } else {
    toasts_.show(shown, texts->deleteFailedCheckConnection(), MgToastKind::error);
  }
  co_return deleted;
}

BackupPage::BackupPage(BackupPageInputs inputs, QWidget* parent)
    : SettingsPage(parent),
      inputs_(std::move(inputs)),
      actions_(inputs_.source, inputs_.toasts, inputs_.askDelete) {
  // The actions above are built from inputs_, not from the parameter, which has been moved from by
  // then. This relies on inputs_ being declared before actions_ in the class.
  core::assertUiThread("BackupPage");
  subscriptions_.push_back(inputs_.source.changes().listen([this](int) { rebuild(); }));
  subscriptions_.push_back(inputs_.controller.states().listen([this](const auto&) { rebuild(); }));
  if (inputs_.folderRoots) {
    // followFolders() runs before rebuild() so that the new page already shows the busy indicator
    // when the roots call for another estimate.
    subscriptions_.push_back(
        inputs_.folderRoots->states().listen([this](const SettingsFoldersState&) {
          followFolders();
          rebuild();
        }));
  }
  // The size is usually not known by the first build below, which then shows the placeholder;
  // readCacheSize() rebuilds the page once it is.
  startDetachedBackupPageTask(readCacheSize());
  rebuild();
}

// The page's own coroutines may still be suspended at this point. They hold a weak_ptr to alive_,
// which expires with the page, and return when they find it expired.
BackupPage::~BackupPage() {
  *alive_ = false;
  // The listeners capture `this` and call rebuild(), so they are dropped before the other members
  // go.
  subscriptions_.clear();
}

// Decides whether the send button works. A quota of zero or less skips the size comparison;
// otherwise usage may reach the quota but not pass it, so 100 of 100 bytes is accepted and 101 is
// not. The quotaFull flag blocks sending on its own, whatever the numbers say.
bool BackupPage::canSendNow(const BackupStatus& status) {
  return status.signedIn && status.mediaAllowed && status.enabled && status.pendingCount >= 1 &&
         !status.quotaFull && (status.quotaBytes <= 0 || status.quotaBytes >= status.usedBytes) &&
         status.wait != backup::BackupWait::budget;
}

QCoro::Task<> BackupPage::readCacheSize() {
  const std::weak_ptr<bool> alive = alive_;
  std::optional<qint64> bytes;
  try {
    auto reading = inputs_.source.cloudCacheBytes();
    bytes = co_await reading;
  } catch (const std::exception&) {
    // The title keeps its placeholder and the button stays off.
  }
  if (alive.expired()) co_return;
  // Stores an absent value after a failure too, so an older size does not stay on the page.
  cacheBytes_ = bytes;
  rebuild();
}

void BackupPage::followFolders() {
  if (!inputs_.folderRoots) return;
  const QString signature = backupEstimateSignature(inputs_.folderRoots->state());
  // The signature alone is not enough for the first call: with no roots it is empty and would
  // match a signature_ that was not set yet, so no estimate would ever start.
  if (estimates_ > 0 && signature == signature_) return;
  // Has to be set before the estimate starts, because estimate() compares its own signature with
  // this one when it finishes.
  signature_ = signature;
  startDetachedBackupPageTask(estimate(signature));
}

QCoro::Task<> BackupPage::estimate(QString signature) {
  // Counts estimates started, not finished. It goes up before the first wait, so a rebuild in the
  // meantime does not start another one from folderList().
  ++estimates_;
  estimating_ = true;
  estimateFailed_ = false;
  const std::weak_ptr<bool> alive = alive_;
  std::optional<QList<BackupFolderEstimate>> folders;
  try {
    // Default settings: the list shows what each folder holds, whatever the pending switches.
    auto estimating = inputs_.source.estimateBackup(BackupSettings{});
    folders = co_await estimating;
  } catch (const std::exception& error) {
    core::logLine(u"backup", QStringLiteral("a estimativa falhou: ") + core::errorTypeName(error));
  }
  // A later estimate replaced this one.
  if (alive.expired() || signature != signature_) co_return;
  // Reached only by an estimate whose signature is still the wanted one. If "a:3" finishes after
  // "a:4" was started, its result is dropped and estimating_ stays true for the later one.
  estimating_ = false;
  // No value means that the estimate threw. An empty list is a success and leads to the no-folders
  // text.
  estimateFailed_ = !folders.has_value();
  estimate_ = std::move(folders);
  rebuild();
}

QCoro::Task<> BackupPage::clearCache() {
  if (clearing_) co_return;
  clearing_ = true;
  // Rebuilds at once so that the button goes inert and the title shows the placeholder while the
  // clearing runs.
  rebuild();
  const std::weak_ptr<bool> alive = alive_;
  auto clearing = actions_.clearCache(this);
  co_await clearing;
  if (alive.expired()) co_return;
  clearing_ = false;
  // Forgetting the old size keeps the button off after clearing_ is false again, until
  // readCacheSize() has the new size and rebuilds the page.
  cacheBytes_.reset();
  auto reading = readCacheSize();
  co_await reading;
}

QCoro::Task<> BackupPage::deleteBackup() {
  if (deleting_) co_return;
  deleting_ = true;
  rebuild();
  const std::weak_ptr<bool> alive = alive_;
  // The status is taken at the moment of the click, so the numbers in the question can be newer
  // than those on the page.
  auto deleting = actions_.deleteBackup(this, inputs_.source.status());
  co_await deleting;  // the toast already told the outcome
  if (alive.expired()) co_return;
  // Reset after a declined question as well. The button comes back with the rebuild at the end of
  // readCacheSize().
  deleting_ = false;
  cacheBytes_.reset();
  auto reading = readCacheSize();
  co_await reading;
}

void BackupPage::build(QVBoxLayout& column) {
  const auto app = l10n::AppLocalizations::of(this);
  const BackupStatus status = inputs_.source.status();
  switch (backup::backupPanelStateOf(status)) {
    case BackupHeadline::signedOut:
      buildSignedOut(column);
      return;
    case BackupHeadline::loading: {
      column.addWidget(secondaryText(app->backupSummary()));
      column.addSpacing(12);
      auto* loading =
          backupPageText(app->loading(), backupBody14(), QStringLiteral("settings-backup-state"));
      loading->setAccessibleDescription(QStringLiteral("live"));
      column.addWidget(loading);
      return;
    }
    case BackupHeadline::notAllowed:
      column.addWidget(backupPageText(app->backupNotAvailableYet(), backupBody14(),
                                      QStringLiteral("settings-backup-not-allowed")));
      return;
    // Includes deletedElsewhere, for which buildMain() adds a warning row above the usual content.
    default:
      buildMain(column, status);
      return;
  }
}

void BackupPage::buildSignedOut(QVBoxLayout& column) {
  const auto app = l10n::AppLocalizations::of(this);
  column.addWidget(secondaryText(app->backupSummary()));
  column.addSpacing(12);
  std::function<void()> onPress;
  // Copied, not moved, because the page is rebuilt many times from the same inputs. Without a
  // sign-in function the button is made with an empty callback.
  if (inputs_.signIn) onPress = inputs_.signIn;
  auto* button = new MgButton(app->backupSignIn(), std::move(onPress), MgButtonKind::primary);
  column.addWidget(settingsRow(app->backupTitle(), app->signInToUse(), button,
                               QStringLiteral("settings-backup-sign-in")));
}

void BackupPage::buildMain(QVBoxLayout& column, const BackupStatus& status) {
  const auto app = l10n::AppLocalizations::of(this);
  const auto sync = l10n::tessaranSyncLocalizationsOrEnglish(this);
  const QString locale = app->localeName();
  // Buttons that call the page's own methods go through this pointer and do nothing once the page
  // is gone. Those that need only the source capture it directly, so the source must outlive them.
  QPointer<BackupPage> self(this);
  column.addWidget(secondaryText(app->backupSummary()));

  if (backup::backupPanelStateOf(status) == BackupHeadline::deletedElsewhere) {
    column.addSpacing(12);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("settings-backup-deleted-elsewhere"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new BackupWarningIcon, 0, Qt::AlignTop);
    line->addWidget(backupPageText(app->backupDeletedOnAnotherDevice(), backupBody14()), 1);
    column.addWidget(row);
  }

  addBackupHeading(column, sync->syncStatusLabel(), 16);
  // The test also guards the division below: with a quota of zero there is neither usage text nor
  // bar. With 5 GB used of 10 GB the bar stands at 0.5.
  if (status.quotaBytes > 0) {
    const QString usage = app->cloudStorageUsedTitle() + QStringLiteral(": ") +
                          l10n::formatByteSizeAt(status.usedBytes, this) + QStringLiteral(" / ") +
                          l10n::formatByteSizeAt(status.quotaBytes, this);
    column.addWidget(
        backupPageText(usage, backupBody14(), QStringLiteral("settings-backup-usage")));
    column.addSpacing(4);
    auto* bar = new MgProgressBar(static_cast<double>(status.usedBytes) /
                                  static_cast<double>(status.quotaBytes));
    bar->setObjectName(QStringLiteral("settings-backup-usage-bar"));
    bar->setFixedHeight(6);
    bar->setAccessibleLabel(app->cloudStorageUsedTitle());
    bar->setAccessibleValueText(usage);
    column.addWidget(bar);
    column.addSpacing(8);
  }
  const QString inCloud = l10n::formatCount(status.cloudCount, locale);
  const QString counts = status.pendingCount == 0
                             ? app->backupCloudSummary(inCloud)
                             : app->backupCloudSummaryWithRemaining(
                                   inCloud, l10n::formatCount(status.pendingCount, locale),
                                   l10n::formatByteSizeAt(status.pendingBytes, this));
  column.addWidget(
      backupPageText(counts, backupBody14(), QStringLiteral("settings-backup-counts")));
  column.addSpacing(4);
  const QDateTime now = inputs_.clock ? inputs_.clock->now() : QDateTime::currentDateTime();
  // The line is made twice from the same `now`, once for display and once as the accessible name,
  // so both describe the same moment.
  auto* state = backupPageText(inputs_.source.statusLine(this, now, true), backupBody14(),
                               QStringLiteral("settings-backup-state"));
  state->setAccessibleName(inputs_.source.statusLine(this, now, false));
  state->setAccessibleDescription(QStringLiteral("live"));
  column.addWidget(state);

  // One row of the table below. The text is a pointer to a localization method, which lets a
  // single loop handle all the reasons; a new reason needs only a new table entry.
  struct LeftOut {
    const char* kind;
    qint64 count;
    QString (l10n::AppLocalizations::*text)(qint64, const QString&) const;
  };
  const LeftOut leftOut[] = {
      {"folder", status.excluded(BackupExclusion::folder),
       &l10n::AppLocalizations::backupLeftOutExcludedFoldersCount},
      {"videos", status.excluded(BackupExclusion::videos),
       &l10n::AppLocalizations::backupLeftOutVideosCount},
      {"screenshots", status.excluded(BackupExclusion::screenshots),
       &l10n::AppLocalizations::backupLeftOutScreenshotsCount},
      {"waiting", status.excluded(BackupExclusion::icloudOnly),
       &l10n::AppLocalizations::backupWaitingUnavailableFolderCount},
      {"tooLarge", status.tooLargeCount, &l10n::AppLocalizations::backupLeftOutTooLargeCount},
      {"failed", status.failedCount, &l10n::AppLocalizations::backupUploadFailedCount},
  };
  for (const LeftOut& line : leftOut) {
    // A reason with nothing to report gets no line. With 3 videos left out and the other counts at
    // zero, the only line is "settings-backup-excluded-videos".
    if (line.count <= 0) continue;
    column.addSpacing(4);
    column.addWidget(backupPageText(
        ((*app).*line.text)(line.count, l10n::formatCount(line.count, locale)), backupSmall12(),
        QStringLiteral("settings-backup-excluded-") + QString::fromLatin1(line.kind)));
  }

  column.addSpacing(12);
  auto* buttons = new QWidget;
  auto* wrap = new MgWrapLayout(8, Qt::AlignLeft, buttons);
  wrap->setContentsMargins(0, 0, 0, 0);
  BackupPageSource* source = &inputs_.source;
  // With the backup switched off there is nothing to send or pause, so both buttons are left out;
  // downloading stays on offer.
  if (status.enabled) {
    std::function<void()> onSend;
    if (canSendNow(status)) {
      onSend = [source] {
        startDetachedBackupPageTask(backup::runLoggedBackupAction(
            QStringLiteral("o Enviar agora"), [source] { return source->sendNow(); }));
      };
    }
    auto* send = new MgButton(app->backupSendNow(), std::move(onSend), MgButtonKind::primary);
    send->setLeadingIcon(QfIcons::cloudStorageUpload);
    send->setObjectName(QStringLiteral("settings-backup-send-now"));
    wrap->addWidget(send);
    std::function<void()> onPause;
    // Looser than canSendNow(): pausing and resuming remain possible with nothing pending or with
    // a full quota.
    if (status.signedIn && status.loaded && status.mediaAllowed && status.enabled) {
      // Captured as it was at build time, so a click does what the button's label says even if the
      // status has just changed.
      const bool paused = status.userPaused;
      onPause = [source, paused] {
        if (paused) {
          startDetachedBackupPageTask(backup::runLoggedBackupAction(
              QStringLiteral("o Retomar"), [source] { return source->resumeIfUserPaused(); }));
        } else {
          startDetachedBackupPageTask(backup::runLoggedBackupAction(
              QStringLiteral("o Pausar"), [source] { return source->pause(); }));
        }
      };
    }
    auto* pause = new MgButton(status.userPaused ? app->backupResume() : app->backupPause(),
                               std::move(onPause), MgButtonKind::secondary);
    pause->setLeadingIcon(status.userPaused ? QfIcons::playerPlay : QfIcons::playerPause);
    pause->setObjectName(QStringLiteral("settings-backup-pause"));
    wrap->addWidget(pause);
  }
  std::function<void()> onDownload;
  // Off while the source counts at least one download, so a second full download cannot be started
  // from here on top of it.
  if (inputs_.source.downloadsTotal() < 1 && inputs_.downloadAll) onDownload = inputs_.downloadAll;
  auto* download =
      new MgButton(app->downloadEverything(), std::move(onDownload), MgButtonKind::secondary);
  download->setLeadingIcon(QfIcons::cloudDownload);
  download->setObjectName(QStringLiteral("settings-backup-download-all"));
  wrap->addWidget(download);
  column.addWidget(buttons);

  column.addSpacing(24);
  auto* open = new MgButton(app->open(), inputs_.openCloudTrash, MgButtonKind::secondary);
  QWidget* trashRow = settingsRow(app->cloudTrash(), app->itemsCount(status.trashedCount), open,
                                  QStringLiteral("settings-backup-cloud-trash-open"));
  trashRow->setObjectName(QStringLiteral("settings-backup-cloud-trash"));
  column.addWidget(trashRow);

  column.addSpacing(16);
  std::function<void()> onClear;
  // Clearing is offered only for a size that is known and not zero. An unread or failed size
  // leaves the button inert.
  if (!clearing_ && cacheBytes_ && *cacheBytes_ != 0) {
    onClear = [self] {
      if (self) startDetachedBackupPageTask(self->clearCache());
    };
  }
  auto* clear = new MgButton(app->cacheClear(), std::move(onClear), MgButtonKind::secondary);
  const QString cacheTitle = cacheBytes_ && !clearing_
                                 ? app->cloudCacheSize(l10n::formatByteSizeAt(*cacheBytes_, this))
                                 : app->cloudCacheSize(QStringLiteral("…"));
  QWidget* cacheRow = settingsRow(cacheTitle, app->cloudCacheDescription(), clear,
                                  QStringLiteral("settings-backup-clear-cache"));
  cacheRow->setObjectName(QStringLiteral("settings-backup-cache"));
  column.addWidget(cacheRow);

  buildSettings(column);

  column.addSpacing(24);
  std::function<void()> onDelete;
  // Any remainder is enough: with 0 bytes used, no cloud items and 2 in the trash, deleting is
  // still offered.
  if (!deleting_ && (status.usedBytes > 0 || status.cloudCount > 0 || status.trashedCount > 0)) {
    onDelete = [self] {
      if (self) startDetachedBackupPageTask(self->deleteBackup());
    };
  }
  auto* remove = new MgButton(app->deleteAction(), std::move(onDelete), MgButtonKind::secondary);
  column.addWidget(settingsRow(app->deleteBackup(), app->deleteBackupHint(), remove,
                               QStringLiteral("settings-backup-delete")));
}

void BackupPage::buildSettings(QVBoxLayout& column) {
  const auto app = l10n::AppLocalizations::of(this);
  const auto& state = inputs_.controller.state();
  // Before the settings are loaded there is nothing the switches could show or edit, so an empty
  // widget takes their place.
  if (!state.edited) {
    column.addWidget(new QWidget);
    return;
  }
  const BackupSettings edited = *state.edited;
  BackupSectionController* controller = &inputs_.controller;
  const bool saving = state.saving();
  // Each switch edits the pending settings; all are inert while a save runs.
  const auto editor =
      [controller,
       saving](std::function<void(BackupSettings&, bool)> change) -> std::function<void(bool)> {
    if (saving) return {};
    // The change is applied to the settings at the time of the click, not to the `edited` copy of
    // this build, so pending edits to other fields are kept.
    return [controller, change](bool on) {
      controller->edit([&](const BackupSettings& current) {
        BackupSettings next = current;
        change(next, on);
        return next;
      });
    };
  };

  column.addSpacing(24);
  column.addWidget(settingsRow(
      app->backUpThisComputer(), app->backupUploadsNewestFirstHint(),
      new QfSwitch(edited.enabled, editor([](BackupSettings& s, bool on) { s.enabled = on; }),
                   app->backUpThisComputer()),
      QStringLiteral("settings-backup-main-switch")));
  addBackupHeading(column, app->backupWhatsIncludedTitle(), 24);
  column.addWidget(settingsRow(
      app->backupVideos(), app->backupIncludeVideosHint(),
      new QfSwitch(edited.videos, editor([](BackupSettings& s, bool on) { s.videos = on; }),
                   app->backupVideos()),
      QStringLiteral("settings-backup-videos")));
  column.addSpacing(16);
  column.addWidget(
      settingsRow(app->backupScreenshots(), app->backupIncludeScreenshotsHint(),
                  new QfSwitch(edited.screenshots,
                               editor([](BackupSettings& s, bool on) { s.screenshots = on; }),
                               app->backupScreenshots()),
                  QStringLiteral("settings-backup-screenshots")));
  addBackupHeading(column, app->backupFoldersTitle(), 24);
  column.addWidget(secondaryText(app->backupFoldersHint()));
  column.addSpacing(4);
  column.addWidget(folderList());
}

// The cases are tested in a fixed order: no root source gives an empty list, a running estimate
// the indicator, a failed one an empty list again, an empty result a text, and only then come the
// folder rows.
QWidget* BackupPage::folderList() {
  const auto app = l10n::AppLocalizations::of(this);
  const QString locale = app->localeName();
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("settings-backup-folders"));
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(12);
  if (!inputs_.folderRoots) return list;
  // Starts the first estimate when the list is first needed. estimating_ is set before the
  // estimate's first wait, so the indicator below can appear in this same build.
  if (estimates_ == 0) followFolders();
  // Tested before the stored result, so during a new estimate the indicator replaces the older
  // rows.
  if (estimating_) {
    rows->addWidget(new MgActivityIndicator(28), 0, Qt::AlignLeft);
    return list;
  }
  if (estimateFailed_ || !estimate_) return list;
  if (estimate_->isEmpty()) {
    rows->addWidget(backupPageText(app->noFoldersYet(), backupBody14()));
    return list;
  }
  const auto& state = inputs_.controller.state();
  const BackupSettings edited = state.edited.value_or(BackupSettings{});
  BackupSectionController* controller = &inputs_.controller;
  const bool saving = state.saving();
  for (const BackupFolderEstimate& folder : *estimate_) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    std::function<void(bool)> onChanged;
    if (!saving) {
      // The id is copied because estimate_ can be replaced while this row still exists.
      onChanged = [controller, id = folder.rootId](bool checked) {
        controller->edit([&](const BackupSettings& current) {
          BackupSettings next = current;
          if (checked) {
            next.excludedFolders.remove(id);
          } else {
            next.excludedFolders.insert(id);
          }
          return next;
        });
      };
    }
    // The box shows the opposite of what is stored: settings keep the excluded ids. With "a"
    // excluded its box is empty, and ticking it removes "a" from the set. A folder the settings do
    // not mention is therefore included.
    auto* box = new QfCheckbox(!edited.excludedFolders.contains(folder.rootId),
                               std::move(onChanged), folder.name);
    box->setObjectName(QStringLiteral("settings-backup-folder-") + folder.rootId);
    line->addWidget(box, 0, Qt::AlignVCenter);
    // The count is passed twice, as a number for choosing the plural form and as text in the
    // locale's format for display.
    const QString detail =
        app->backupFolderItemCount(folder.count, l10n::formatCount(folder.count, locale)) +
        QStringLiteral(" · ") + l10n::formatByteSizeAt(folder.bytes, this);
    line->addWidget(backupPageText(detail, backupSmall12()), 1, Qt::AlignVCenter);
    rows->addWidget(row);
  }
  return list;
}

}  // namespace vellora::views
