/*
 * Turns a two-button dialog into an awaited yes or no: each button closes the route with a
 * boolean, which comes back as an optional.
 */
#include "app/kit/mg/confirm_dialog.h"

#include "app/l10n/marrowgate/marrowgate_localizations.h"

namespace vellora::kit {

std::function<void()> mgConfirmAction(MgDialogRoute& route) {
  // The route is held weakly, so an action called after the route is gone does nothing.
  return [owner = QPointer<MgDialogRoute>(&route)] {
    if (owner) owner->close(true);
  };
}

std::function<void()> mgCancelAction(MgDialogRoute& route) {
  return [owner = QPointer<MgDialogRoute>(&route)] {
    if (owner) owner->close(false);
  };
}

QCoro::Task<bool> showConfirmDialog(QWidget* context, QString confirmLabel, QString message,
                                    QString title, std::optional<QString> cancelLabel) {
  const QString cancel =
      cancelLabel.value_or(l10n::marrowgateLocalizationsOrEnglish(context)->cancel());
  const QfColor barrier = QfPalette::of(context).modalBarrierColor();
  // The builder may capture by reference because the parameters and locals stay in the coroutine's
  // frame while it waits.
  const std::optional<bool> answer = co_await showMgDialog<bool>(
      context,
      [&](MgDialogRoute& route) -> QWidget* {
        MgDialog::Config config;
        config.title = title;
        config.message = message;
        config.size = MgDialogSize::small;
        config.actions = {
            MgDialogAction{cancel, mgCancelAction(route), MgButtonKind::secondary, false},
            MgDialogAction{confirmLabel, mgConfirmAction(route), MgButtonKind::primary, true},
        };
        return new MgDialog(std::move(config), route);
      },
      barrier, true);
  // A dialog dismissed without a value counts as a refusal.
  co_return answer.value_or(false);
}

}  // namespace vellora::kit
