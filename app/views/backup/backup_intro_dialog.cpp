/*
 * Shows what a backup would send and lets the user choose folders before starting it. A folder
 * toggle changes the excluded set, redraws at once from the estimate at hand and asks for a new
 * one, whose answer redraws again. Each redraw builds the content afresh from the state and then
 * brings the Start button in line with it. The dialog's result travels through the route: the
 * chosen settings from Start, an empty value from Not now.
 */
#include "app/views/backup/backup_intro_dialog.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/kit/mg/activity_indicator.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dialog_route.h"
#include "app/kit/mg/styled_label.h"
#include "app/kit/qf/checkbox.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/number_format.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace vellora::views {
namespace {

// Plain text keeps Qt from reading markup into the string. A key, when given, becomes the object
// name.
QWidget* introText(const QString& text, kit::MgStyledLabel::StyleOf style,
                   const QString& key = QString()) {
  auto* label = new kit::MgStyledLabel(text, std::move(style));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  if (!key.isEmpty()) label->setObjectName(key);
  return label;
}

kit::MgStyledLabel::StyleOf introBody() {
  return [](const QWidget* place) { return kit::QfTypography::body14(place); };
}

kit::MgStyledLabel::StyleOf introSecondary() {
  return [](const QWidget* place) { return kit::QfTypography::secondary12(place); };
}

}  // namespace

// The excluded set is copied from the member, as the parameter has been moved from by then; this
// relies on settings_ being declared before excluded_.
BackupIntroDialog::BackupIntroDialog(kit::MgDialogRoute& route, BackupIntroFacade facade,
                                     backup::BackupSettings settings)
    : route_(&route),
      facade_(std::move(facade)),
      settings_(std::move(settings)),
      excluded_(settings_.excludedFolders) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
}

kit::MgDialog* BackupIntroDialog::build(kit::MgDialogRoute& route, BackupIntroFacade facade,
                                        backup::BackupSettings settings) {
  core::assertUiThread("BackupIntroDialog::build");
  const auto app = l10n::AppLocalizations::of(&route);
  auto* body = new BackupIntroDialog(route, std::move(facade), std::move(settings));
  // At this point there is no frame or button yet, so this first redraw only fills the body, with
  // the activity indicator, and skips the steps that need them.
  body->redraw();
  QPointer<kit::MgDialogRoute> owner = &route;
  kit::MgDialog::Config config;
  config.title = app->backupBeforeYouStartTitle();
  config.content = body;
  config.size = kit::MgDialogSize::medium;
  // Closing with an invalid QVariant is what marks the dialog as left without a choice.
  config.actions.push_back({app->backupNotNow(),
                            [owner] {
                              if (owner) owner->close(QVariant());
                            },
                            kit::MgButtonKind::secondary, false});
  // Start is added without a handler, which followStart supplies once starting is allowed. It must
  // stay the last action, because the button is fetched below as the last one.
  config.actions.push_back({app->backupStart(), {}, kit::MgButtonKind::primary, false});
  auto* frame = new kit::MgDialog(std::move(config), route);
  body->frame_ = frame;
  body->startButton_ = frame->buttons().back();
  body->followStart();
  // The task is not awaited: the coroutine runs on after the handle is gone and checks for itself
  // whether the dialog still lives.
  auto refreshing = body->refreshBackupEstimate();
  Q_UNUSED(refreshing);
  return frame;
}

QCoro::Task<> BackupIntroDialog::refreshBackupEstimate() {
  // Numbers this request, so that the check after the wait can tell whether a newer one has begun.
  const quint64 request = ++estimateCounter_;
  QPointer<BackupIntroDialog> self = this;
  backup::BackupSettings settings = settings_;
  settings.enabled = true;
  settings.excludedFolders = excluded_;
  std::optional<backup::BackupEstimate> result;
  try {
    auto estimating = facade_.estimateBackup(std::move(settings));
    result = co_await estimating;
  } catch (const std::exception& e) {
    core::logLine(u"backup", u"a estimativa falhou: "_s + core::errorTypeName(e));
  }
  // The pointer is tested first, since the counter is a member of the dialog. If request 2 answers
  // after request 3 began, the counter reads 3 and the answer is dropped, whether it succeeded or
  // failed.
  if (!self || estimateCounter_ != request) co_return;
  if (result) estimate_ = std::move(result);
  // A success also clears the flag an earlier failure left.
  estimateFailed_ = !result.has_value();
  redraw();
}

void BackupIntroDialog::toggleFolder(const QString& rootId, bool checked) {
  QSet<QString> next = excluded_;
  if (checked) {
    next.remove(rootId);
  } else {
    next.insert(rootId);
  }
  excluded_ = std::move(next);
  redraw();
  auto refreshing = refreshBackupEstimate();
  Q_UNUSED(refreshing);
}

bool BackupIntroDialog::canStart() const {
  // An estimate at hand decides alone, even if a later one failed; the flag counts only while
  // there is none. Before the first answer both are unset and starting is refused.
  if (estimate_) return !estimate_->folders.empty();
  return estimateFailed_;
}

backup::BackupSettings BackupIntroDialog::chosenSettings() const {
  backup::BackupSettings chosen = settings_;
  chosen.enabled = true;
  chosen.excludedFolders = excluded_;
  return chosen;
}

void BackupIntroDialog::redraw() {
  // The old rows go later: a toggle redraws from inside its own checkbox's handler.
  if (content_) {
    // Hidden at once, so the layout gives the old rows no room beside the new ones until they are
    // deleted.
    content_->hide();
    content_->deleteLater();
  }
  content_ = buildContent();
  layout()->addWidget(content_);
  followStart();
  // The new rows may need another height, so the frame is asked to lay itself out again once
  // control returns to the event loop.
  if (frame_) QCoreApplication::postEvent(frame_, new QEvent(QEvent::LayoutRequest));
}

QWidget* BackupIntroDialog::buildContent() {
  const auto app = l10n::AppLocalizations::of(route_ ? static_cast<QObject*>(route_.data())
                                                     : static_cast<QObject*>(this));
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // The branches cover waiting, no folders and a list of folders. After a failure with no estimate
  // none of them applies, and just the closing text is shown.
  if (!estimate_ && !estimateFailed_) {
    column->addWidget(new kit::MgActivityIndicator(20), 0, Qt::AlignLeft);
  } else if (estimate_ && estimate_->folders.empty()) {
    column->addWidget(introText(app->backupNoFoldersMessage(), introBody(),
                                QStringLiteral("backup-intro-no-folders")));
  } else if (estimate_) {
    column->addWidget(introText(app->includedInBackup(), introBody()));
    for (const backup::FolderEstimate& folder : estimate_->folders) {
      column->addWidget(folderRow(folder));
    }
    const backup::QuotaFit& fit = estimate_->fit;
    // A quota of zero or less leaves out both quota lines. With 1500 items of which 1200 fit, the
    // second line appears and names 1200.
    if (fit.quotaBytes > 0) {
      column->addWidget(introText(app->backupQuota(l10n::formatQuotaSizeAt(fit.quotaBytes, route_)),
                                  introBody(), QStringLiteral("backup-intro-quota")));
      if (fit.fittingCount != fit.count) {
        column->addWidget(introText(
            app->backupQuotaFitsNewest(l10n::formatCount(fit.fittingCount, app->localeName())),
            introBody(), QStringLiteral("backup-intro-does-not-fit")));
      }
    }
  }
  column->addWidget(
      introText(app->backupHowItWorks(), introSecondary(), QStringLiteral("backup-intro-how")));
  return content;
}

QWidget* BackupIntroDialog::folderRow(const backup::FolderEstimate& folder) {
  const auto app = l10n::AppLocalizations::of(route_);
  const QString& name = folder.root.displayName;
  QString label;
  if (folder.sendCount < 1) {
    label = app->backupNothingToUpload(name);
  } else {
    const QString count = app->backupFolderItemCount(
        folder.sendCount, l10n::formatCount(folder.sendCount, app->localeName()));
    label =
        app->backupStatusThreeParts(name, count, l10n::formatQuotaSizeAt(folder.sendBytes, route_));
  }
  QPointer<BackupIntroDialog> self = this;
  // The tick comes from the excluded set and not from the estimate, so it is right even while a
  // new estimate is pending. The handler copies the id because the folder belongs to an estimate
  // that may be replaced.
  auto* box = new kit::QfCheckbox(
      !excluded_.contains(folder.root.id),
      [self, id = folder.root.id](bool checked) {
        if (self) self->toggleFolder(id, checked);
      },
      label);
  box->setObjectName(QStringLiteral("backup-intro-folder-") + folder.root.id);
  return box;
}

// Called from build once the button is known and from each redraw, so the handler follows canStart
// in both directions.
void BackupIntroDialog::followStart() {
  if (!startButton_) return;
  if (canStart()) {
    QPointer<BackupIntroDialog> self = this;
    startButton_->setOnPress([self] {
      if (self) self->start();
    });
  } else {
    startButton_->setOnPress({});
  }
}

void BackupIntroDialog::start() {
  // Checked again on the press, and the route may be gone by then.
  if (!canStart() || !route_) return;
  route_->close(QVariant::fromValue(chosenSettings()));
}

QCoro::Task<std::optional<backup::BackupSettings>> showBackupDialog(
    QWidget* context, BackupIntroFacade facade, backup::BackupSettings settings) {
  const kit::QfColor barrier = kit::QfPalette::of(context).modalBarrierColor();
  // The builder keeps its own facade and settings and passes copies to build, so it does not
  // depend on this function's arguments.
  std::function<QWidget*(kit::MgDialogRoute&)> builder =
      [facade = std::move(facade), settings = std::move(settings)](kit::MgDialogRoute& route) {
        return BackupIntroDialog::build(route, facade, settings);
      };
  auto showing = kit::showMgDialog<backup::BackupSettings>(context, std::move(builder), barrier);
  co_return co_await showing;
}

}  // namespace vellora::views
