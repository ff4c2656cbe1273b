/*
 * Runs the intro from start to end: it reads the account's settings, shows the dialog with them,
 * stores the answer and, when the dialog gave settings, saves these. The context widget may vanish
 * at each await, so it is tested again before use.
 */
#include "app/views/backup/backup_intro_presenter.h"

#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/kit/mg/toast_controller.h"
#include "app/l10n/app/app_localizations.h"
#include "app/views/backup/backup_intro_dialog.h"

using namespace Qt::StringLiterals;

namespace vellora::views {
namespace {

bool introContextShown(const QPointer<QWidget>& context) {
  return context && context->isVisible();
}

}  // namespace

QCoro::Task<bool> BackupIntroPresenter::show(QPointer<QWidget> context) {
  core::assertUiThread("BackupIntroPresenter::show");
  const BackupIntroFacade facade = facade_;
  kit::MgToastController* toasts = &toasts_;
  backup::BackupSettings settings;
  try {
    auto reading = facade.readAccountBackupSettings();
    settings = co_await reading;
  } catch (const std::exception& e) {
    core::logLine(u"backup", u"as opções não foram lidas: "_s + core::errorTypeName(e));
    co_return false;
  }
  // Ends before markIntroAnswered, so an intro that was never shown is not stored as answered.
  if (!context) co_return false;

  auto showing = showBackupDialog(context, facade, settings);
  const std::optional<backup::BackupSettings> result = co_await showing;
  try {
    // The answer is stored first, with or without a result; if the save below then fails, the
    // intro still counts as answered.
    auto answering = facade.markIntroAnswered();
    co_await answering;
    if (result) {
      auto saving = saveIntroFolderChoice(facade, *result);
      co_await saving;
    }
  } catch (const std::exception& e) {
    core::logLine(u"backup",
                  u"a resposta do Antes de começar não foi gravada: "_s + core::errorTypeName(e));
    if (introContextShown(context)) {
      const auto app = l10n::AppLocalizations::of(context);
      toasts->show(context, app->settingsSaveFailed(), kit::MgToastKind::error);
    }
    co_return false;
  }
  if (result && introContextShown(context)) {
    const auto app = l10n::AppLocalizations::of(context);
    toasts->show(context, app->backupTurnedOnToast(), kit::MgToastKind::success);
  }
  // True needs both a result and a completed save; a dismissed dialog gives false.
  co_return result.has_value();
}

}  // namespace vellora::views
