/*
 * Builds the dialog that asks whether to leave without saving, and turns its outcome into a plain
 * bool that a coroutine can await. ask() shows the dialog, whose two actions come from
 * unsavedChangesConfig().
 */
#include "app/kit/mg/unsaved_changes_dialog.h"

#include "app/kit/mg/confirm_dialog.h"
#include "app/kit/qf/palette.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"

namespace vellora::kit {

namespace {

MgDialog::Config unsavedChangesConfig(MgDialogRoute& route) {
  const auto texts = l10n::marrowgateLocalizationsOrEnglish(&route);
  MgDialog::Config config;
  config.title = texts->leaveWithoutSavingTitle();
  config.message = texts->leaveWithoutSavingMessage();
  config.size = MgDialogSize::small;
  config.actions = {
      MgDialogAction{texts->leaveWithoutSavingConfirm(), mgConfirmAction(route),
                     MgButtonKind::secondary, false},
      MgDialogAction{texts->leaveWithoutSavingCancel(), mgCancelAction(route),
                     MgButtonKind::primary, true},
  };
  return config;
}

}  // namespace

// The configuration is built before the base class exists, so it may use only the route, not this
// object.
MgUnsavedChangesDialog::MgUnsavedChangesDialog(MgDialogRoute& route)
    : MgDialog(unsavedChangesConfig(route), route) {}

QCoro::Task<bool> MgUnsavedChangesDialog::ask(QWidget* context) {
  const std::optional<bool> discard = co_await showMgDialog<bool>(
      context, [](MgDialogRoute& route) -> QWidget* { return new MgUnsavedChangesDialog(route); },
      QfPalette::of(context).modalBarrierColor(), true);
  // A dialog closed without an answer gives an empty optional, which counts as false: edits are
  // given up only on an explicit confirmation.
  co_return discard.value_or(false);
}

}  // namespace vellora::kit
