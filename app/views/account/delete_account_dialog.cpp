/*
 * Asks the user to type an expected text before an account deletion may go ahead, and returns the
 * decision as a bool. showDeleteAccountDialog opens the route and awaits it; build puts the body
 * into a dialog and links the delete button to it. From then on each edit of the field runs
 * follow(), which gives the button its press handler or takes it away, and confirm() closes the
 * route with true.
 */
#include "app/views/account/delete_account_dialog.h"

#include "app/core/ui_thread.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dialog_route.h"
#include "app/kit/mg/text_field.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/tessaran_sync/tessaran_sync_localizations.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vellora::views {

// Outer blanks and case are ignored, inner blanks are not: "  ANA " matches "ana", "a na" does
// not.
bool DeleteAccountDialog::matches(const QString& typed, const QString& expected) {
  return typed.trimmed().toLower() == expected.trimmed().toLower();
}

DeleteAccountDialog::DeleteAccountDialog(QString expected, kit::MgDialogRoute& route)
    : expected_(std::move(expected)), route_(&route) {
  const auto app = l10n::AppLocalizations::of(&route);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(kit::mg_dialog::textLabel(app->deleteAccountMessage(),
                                              kit::QfTypography::body14(&route), this));
  layout->addWidget(kit::mg_dialog::textLabel(app->deleteAccountConfirmPrompt(expected_),
                                              kit::QfTypography::body14(&route), this));
  kit::MgTextField::Config config;
  config.key = QStringLiteral("account-delete-email");
  config.hint = app->accountEmail();
  config.semanticsLabel = app->accountEmail();
  config.autofocus = true;
  config.inputType = kit::MgTextField::InputType::emailAddress;
  config.onChanged = [this](const QString&) { follow(); };
  // Enter does not go through the button, which is why confirm() checks the text itself.
  config.onSubmitted = [this](const QString&) { confirm(); };
  field_ = new kit::MgTextField(std::move(config), this);
  layout->addWidget(field_);
}

QWidget* DeleteAccountDialog::build(kit::MgDialogRoute& route, QString expected) {
  core::assertUiThread("DeleteAccountDialog::build");
  const auto texts = l10n::tessaranSyncLocalizationsOrEnglish(&route);
  auto* body = new DeleteAccountDialog(std::move(expected), route);
  // The button's handler may outlive the route, so it holds a guarded pointer.
  QPointer<kit::MgDialogRoute> owner = &route;
  kit::MgDialog::Config config;
  config.title = texts->deleteAccountTitle();
  config.content = body;
  config.size = kit::MgDialogSize::medium;
  config.actions.push_back({texts->keepAccount(),
                            [owner] {
                              if (owner) owner->close(false);
                            },
                            kit::MgButtonKind::secondary, false});
  // Starts without a handler; follow() supplies one once the text matches.
  config.actions.push_back({texts->deleteAccount(), {}, kit::MgButtonKind::primary, false});
  auto* dialog = new kit::MgDialog(std::move(config), route);
  // The buttons exist only after the dialog is constructed. Delete must stay the last action
  // added, since back() finds it by position. The follow() call then sets its first state.
  body->deleteButton_ = dialog->buttons().back();
  body->follow();
  return dialog;
}

bool DeleteAccountDialog::canDelete() const {
  return matches(field_->lineEdit()->text(), expected_);
}

void DeleteAccountDialog::follow() {
  if (!deleteButton_) return;
  if (canDelete()) {
    // The dialog owns the button apart from this body, so the handler checks that the body still
    // exists.
    QPointer<DeleteAccountDialog> self = this;
    deleteButton_->setOnPress([self] {
      if (self) self->confirm();
    });
  } else {
    deleteButton_->setOnPress({});
  }
}

void DeleteAccountDialog::confirm() {
  // The route pointer clears itself when the route is destroyed, which makes a late confirmation
  // do nothing.
  if (!canDelete() || !route_) return;
  route_->close(true);
}

QCoro::Task<bool> showDeleteAccountDialog(QWidget* context, QString expected) {
  const kit::QfColor barrier = kit::QfPalette::of(context).modalBarrierColor();
  std::function<QWidget*(kit::MgDialogRoute&)> builder =
      [expected = std::move(expected)](kit::MgDialogRoute& route) {
        // Passes a copy of the captured text, so the builder keeps its own and can run more than
        // once.
        return DeleteAccountDialog::build(route, expected);
      };
  // Deletion waits for an answer: a click beside the dialog does not dismiss it.
  auto showing = kit::showMgDialog<bool>(context, std::move(builder), barrier, false);
  // A dialog that ends without an answer counts as a refusal.
  const std::optional<bool> answer = co_await showing;
  co_return answer.value_or(false);
}

}  // namespace vellora::views
