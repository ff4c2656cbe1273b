/*
 * Runs the account operations that need the user's consent or report their outcome: sign-out,
 * account switch, deletion, signing out another device, sync now and the update notice. The usual
 * path is a question, then a call to the sync engine or the account service, then a toast.
 * Failures are caught here, logged and turned into a false result, or only logged for sync now.
 * The widget passed in can vanish during an await, so the longer flows hold it in a QPointer and
 * test it again before using it.
 */
#include "app/views/account/engine_account_actions.h"

#include "app/cloud/account/account_service.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/kit/mg/confirm_dialog.h"
#include "app/kit/mg/toast_controller.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"
#include "app/l10n/tessaran_sync/tessaran_sync_localizations.h"
#include "app/views/account/account_sync_engine.h"
#include "app/views/account/delete_account_dialog.h"

#include <QPointer>

#include <exception>

namespace vellora::views {

namespace {

constexpr auto kAccountLogArea = u"conta";

// The unsent-changes question's buttons: cancel has a value of its own so that it stays
// enabled, and answers none like a dismissal.
constexpr int kUnsentCancel = 0;
constexpr int kUnsentDiscard = 1;
constexpr int kUnsentRetry = 2;

// Logs the error's type name only; its message stays out of the log.
void logAccountFailure(const QString& what, const std::exception& error) {
  core::logLine(kAccountLogArea, what + core::errorTypeName(error));
}

// The task object may be dropped because a QCoro coroutine starts at once and keeps its own frame
// until it ends.
void startDetachedAccountFlow(QCoro::Task<> task) {
  Q_UNUSED(task);
}

}  // namespace

QString unsentChoiceText(UnsentChoice choice) {
  return QStringLiteral("_UnsentChoice.") + core::enumName(choice);
}

EngineAccountActions::EngineAccountActions(cloud::AccountService& account,
                                           AccountSyncEngine& engine,
                                           std::function<QCoro::Task<>()> forcedBackupCycles,
                                           kit::MgToastController& toasts)
    : account_(account),
      engine_(engine),
      forcedBackupCycles_(std::move(forcedBackupCycles)),
      toasts_(toasts) {}

// Accepts null, so the catch blocks can pass a QPointer whose widget has gone; the failure is then
// logged without a toast.
void EngineAccountActions::failed(QWidget* context) {
  if (context) {
    toasts_.show(context, l10n::AppLocalizations::of(context)->actionFailed(),
                 kit::MgToastKind::error);
  }
}

// Asks once, then repeats the engine's sign-out until it succeeds, fails or the user gives up.
// With 3 unsent changes, signOut(false) reports unsentChanges and the user chooses: retry calls
// signOut(false) again, discard leads to a second warning and then signOut(true). The result is
// true only when the engine finished with another status than unsentChanges.
QCoro::Task<bool> EngineAccountActions::signOut(QWidget* context) {
  core::assertUiThread("AccountActions::signOut");
  QPointer<QWidget> shown(context);
  if (!shown) co_return false;
  {
    const auto app = l10n::AppLocalizations::of(context);
    const auto texts = l10n::tessaranSyncLocalizationsOrEnglish(context);
    auto asking = kit::showConfirmDialog(context, texts->signOut(), app->signOutDialogMessage(),
                                         app->signOutDialogTitle(), app->staySignedIn());
    const bool confirmed = co_await asking;
    // If the widget disappeared while the question was open, even a yes is not acted on, as later
    // questions would have no place to appear.
    if (!confirmed || !shown) co_return false;
  }
  // Stays false until the user has accepted the loss in the second warning, so no attempt before
  // that can force the sign-out.
  bool discard = false;
  while (true) {
    sync::SignOutResult result;
    try {
      auto signingOut = engine_.signOut(discard);
      result = co_await signingOut;
    } catch (const std::exception& error) {
      logAccountFailure(QStringLiteral("falha ao sair: "), error);
      failed(shown);
      co_return false;
    }
    if (result.status != sync::SignOutStatus::unsentChanges) break;
    if (!shown) co_return false;
    auto choosing = askUnsentChoice(shown, result.unsent);
    const std::optional<UnsentChoice> choice = co_await choosing;
    if (!shown || !choice) co_return false;
    // Leaves discard as it was; the next round asks the engine anew and shows its new unsent
    // count.
    if (*choice == UnsentChoice::retry) continue;
    const auto texts = l10n::tessaranSyncLocalizationsOrEnglish(shown);
    auto warning = kit::showConfirmDialog(shown, texts->signOutAndLose(),
                                          texts->loseChangesMessage(result.unsent),
                                          texts->loseChangesTitle(), texts->goBack());
    const bool lose = co_await warning;
    // Going back at this warning ends the whole sign-out instead of returning to the three
    // choices.
    if (!lose || !shown) co_return false;
    discard = true;
  }
  if (shown) {
    toasts_.show(shown, l10n::AppLocalizations::of(shown)->signedOutToast(),
                 kit::MgToastKind::success);
  }
  // Reached after the engine's success, so it returns true even when no widget is left for the
  // toast.
  co_return true;
}

QCoro::Task<std::optional<UnsentChoice>> EngineAccountActions::askUnsentChoice(QWidget* context,
                                                                               qint64 unsent) {
  if (!context) co_return std::nullopt;
  const auto texts = l10n::tessaranSyncLocalizationsOrEnglish(context);
  std::vector<kit::MgChoice<int>> choices{
      {l10n::MarrowgateLocalizations::of(context)->cancel(), kUnsentCancel},
      {texts->signOutAnyway(), kUnsentDiscard},
      {texts->trySendingNow(), kUnsentRetry, kit::MgButtonKind::primary, true},
  };
  auto asking =
      kit::showChoiceDialog<int>(context, std::move(choices), texts->unsentChangesTitle(), nullptr,
                                 texts->unsentChangesMessage(unsent), kit::MgDialogSize::medium);
  const std::optional<int> answer = co_await asking;
  // The answer is optional: a dismissed dialog holds no value, equals neither constant and falls
  // through to none, as cancel does.
  if (answer == kUnsentRetry) co_return UnsentChoice::retry;
  if (answer == kUnsentDiscard) co_return UnsentChoice::discard;
  co_return std::nullopt;
}

// Returns true when nothing is waiting or the switch was confirmed, and false when it was
// abandoned, failed or could not be asked about. The binding is refreshed first, because that call
// tells whether a switch is pending and how many changes it would lose.
QCoro::Task<bool> EngineAccountActions::resolvePendingSwitch(QWidget* context) {
  core::assertUiThread("AccountActions::resolvePendingSwitch");
  QPointer<QWidget> shown(context);
  std::optional<sync::PendingAccountSwitch> pending;
  try {
    auto refreshing = engine_.refreshAccountBinding();
    pending = co_await refreshing;
  } catch (const std::exception& error) {
    logAccountFailure(QStringLiteral("falha ao decidir a troca de conta: "), error);
    failed(shown);
    co_return false;
  }
  if (!pending) co_return true;
  // Without a widget the question cannot be put, so the switch is neither confirmed nor abandoned.
  if (!shown) co_return false;
  bool accepted = false;
  {
    const auto app = l10n::AppLocalizations::of(shown);
    const auto texts = l10n::tessaranSyncLocalizationsOrEnglish(shown);
    auto asking = kit::showConfirmDialog(
        shown, texts->continueAndLose(), app->accountSwitchUnsentChangesMessage(pending->unsent),
        texts->otherAccountDataTitle(), texts->otherAccountDataCancel());
    accepted = co_await asking;
  }
  // The answer is carried out even if the widget has closed since; from here on it is needed only
  // for toasts. Declining is work too: the engine has to undo the new sign-in, and this may fail
  // just like confirming.
  try {
    if (accepted) {
      auto confirming = engine_.confirmAccountSwitch();
      co_await confirming;
      co_return true;
    }
    auto abandoning = engine_.abandonAccountSwitch();
    co_await abandoning;
  } catch (const std::exception& error) {
    logAccountFailure(QStringLiteral("falha ao decidir a troca de conta: "), error);
    failed(shown);
    co_return false;
  }
  // Only the declined path arrives here, since an accepted switch has already returned.
  if (shown) {
    toasts_.show(shown, l10n::tessaranSyncLocalizationsOrEnglish(shown)->signInUndoneToast(),
                 kit::MgToastKind::info);
  }
  co_return false;
}

// Runs a sync and, if one was supplied, a forced backup side by side. Errors of either are logged
// and not passed on, so the caller just sees completion. Does nothing when signed out.
QCoro::Task<> EngineAccountActions::syncNow() {
  core::assertUiThread("AccountActions::syncNow");
  if (!account_.currentSession()) co_return;
  // Both start now; each is awaited, so that one failing does not leave the other unheard.
  auto syncing = engine_.requestSync();
  // Optional because the backup function may be empty, and calling an empty std::function throws.
  std::optional<QCoro::Task<>> backingUp;
  if (forcedBackupCycles_) backingUp.emplace(forcedBackupCycles_());
  try {
    co_await syncing;
  } catch (const std::exception& error) {
    logAccountFailure(QStringLiteral("falha ao sincronizar agora: "), error);
  }
  // Reached even when the sync failed, so the backup is still awaited and its own error logged.
  if (!backingUp) co_return;
  try {
    co_await *backingUp;
  } catch (const std::exception& error) {
    logAccountFailure(QStringLiteral("falha ao sincronizar agora: "), error);
  }
}

void EngineAccountActions::showUpdateRequired(QWidget* context) {
  core::assertUiThread("AccountActions::showUpdateRequired");
  if (!context) return;
  const auto app = l10n::AppLocalizations::of(context);
  const auto texts = l10n::tessaranSyncLocalizationsOrEnglish(context);
  std::vector<kit::MgChoice<bool>> choices{
      {l10n::MarrowgateLocalizations::of(context)->ok(), true, kit::MgButtonKind::primary, true}};
  // The lambda captures nothing and takes its values as parameters: parameters are moved into the
  // coroutine frame, whereas captures would die with the temporary lambda at the end of this
  // statement while the dialog is still open.
  startDetachedAccountFlow([](QWidget* place, std::vector<kit::MgChoice<bool>> buttons,
                              QString title, QString message) -> QCoro::Task<> {
    auto showing = kit::showChoiceDialog<bool>(place, std::move(buttons), std::move(title), nullptr,
                                               std::move(message));
    co_await showing;
  }(context, std::move(choices), texts->syncNeedsUpdate(QStringLiteral("Vellora")),
                                                              app->syncNeedsUpdateMessage()));
}

// Returns true only after the engine has deleted the account. A missing session, a missing widget,
// a refusal or an error gives false.
QCoro::Task<bool> EngineAccountActions::deleteAccount(QWidget* context) {
  core::assertUiThread("AccountActions::deleteAccount");
  QPointer<QWidget> shown(context);
  const std::optional<cloud::AuthSession>& session = account_.currentSession();
  if (!session || !shown) co_return false;
  // Copied, because the session reference belongs to the service and may change while the dialog
  // is open.
  const cloud::AccountUser user = session->user;
  // Without an e-mail the user types the display label, while the engine further down receives the
  // user id as confirmation.
  auto asking = showDeleteAccountDialog(shown, user.email.value_or(user.displayLabel()));
  const bool confirmed = co_await asking;
  if (!confirmed || !shown) co_return false;
  try {
    auto deleting = engine_.deleteAccount(user.email.value_or(user.id));
    co_await deleting;
  } catch (const std::exception& error) {
    logAccountFailure(QStringLiteral("falha ao excluir a conta: "), error);
    failed(shown);
    co_return false;
  }
  if (shown) {
    toasts_.show(shown, l10n::tessaranSyncLocalizationsOrEnglish(shown)->accountDeletedToast(),
                 kit::MgToastKind::success);
  }
  co_return true;
}

// Takes the device by value so that its id and name live in the coroutine frame across the awaits.
// Refreshing a device list is left to the caller, which learns from the result whether the
// sign-out worked.
QCoro::Task<bool> EngineAccountActions::revokeDevice(QWidget* context,
                                                     cloud::AccountDevice device) {
  core::assertUiThread("AccountActions::revokeDevice");
  QPointer<QWidget> shown(context);
  if (!shown) co_return false;
  {
    const auto texts = l10n::tessaranSyncLocalizationsOrEnglish(shown);
    auto asking =
        kit::showConfirmDialog(shown, texts->signOutDeviceConfirm(), texts->signOutDeviceMessage(),
                               texts->signOutDeviceTitle(device.name));
    const bool confirmed = co_await asking;
    if (!confirmed || !shown) co_return false;
  }
  try {
    auto revoking = account_.revokeDevice(device.id);
    co_await revoking;
  } catch (const std::exception& error) {
    logAccountFailure(QStringLiteral("falha ao sair de outro aparelho: "), error);
    failed(shown);
    co_return false;
  }
  // The device is already signed out at this point; a closed widget costs only the toast, not the
  // true result.
  if (shown) {
    toasts_.show(shown, l10n::AppLocalizations::of(shown)->deviceSignedOutToast(device.name),
                 kit::MgToastKind::success);
  }
  co_return true;
}

}  // namespace vellora::views
