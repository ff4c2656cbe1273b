/*
 * Builds the album name dialog and runs its submit cycle. A press goes through submit() to
 * runSubmit(), which marks the body busy, awaits the caller's work and then either closes the
 * route with true or shows the returned error and frees the button again. Body, button and route
 * are reached through QPointers, since any of them can go away during the wait.
 */
#include "app/views/albums/album_name_dialog.h"

#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/text_field.h"
#include "app/kit/qf/palette.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace vellora::views {

AlbumNameDialog::AlbumNameDialog(Inputs inputs, kit::MgDialogRoute& route)
    : inputs_(std::move(inputs)), route_(&route) {
  const QString label = l10n::AppLocalizations::of(&route)->albumNameLabel();
  kit::MgTextField::Config config;
  config.key = QStringLiteral("album-name-field");
  config.hint = label;
  config.semanticsLabel = label;
  config.autofocus = true;
  // Clears only an error that is there, so ordinary typing does not touch the field's state.
  config.onChanged = [this](const QString&) {
    if (field_ && field_->error()) field_->setError(std::nullopt);
  };
  field_ = new kit::MgTextField(std::move(config), this);
  field_->lineEdit()->setText(inputs_.initialText);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(field_);
}

QWidget* AlbumNameDialog::build(kit::MgDialogRoute& route, Inputs inputs) {
  const QString cancel = l10n::MarrowgateLocalizations::of(&route)->cancel();
  auto* body = new AlbumNameDialog(std::move(inputs), route);
  QPointer<kit::MgDialogRoute> owner = &route;
  QPointer<AlbumNameDialog> self = body;
  kit::MgDialog::Config config;
  config.title = body->inputs_.title;
  config.message = body->inputs_.message;
  config.content = body;
  config.size = kit::MgDialogSize::small;
  config.actions.push_back({cancel,
                            [owner] {
                              if (owner) owner->close(false);
                            },
                            kit::MgButtonKind::secondary, false});
  // Has to stay the last action: the submit button is picked up below as the last of the dialog's
  // buttons.
  config.actions.push_back({body->inputs_.submitLabel,
                            [self] {
                              if (self) self->submit();
                            },
                            kit::MgButtonKind::primary, true});
  auto* dialog = new kit::MgDialog(std::move(config), route);
  body->submitButton_ = dialog->buttons().back();
  return dialog;
}

void AlbumNameDialog::submit() {
  // setBusy(true) runs before the first wait, so a second press or Enter is already turned away
  // here.
  if (busy_) return;
  runSubmit();
}

QCoro::Task<> AlbumNameDialog::runSubmit() {
  setBusy(true);
  QPointer<AlbumNameDialog> self = this;
  const AlbumNameSubmit onSubmit = inputs_.onSubmit;  // the dialog may be gone when it answers
  std::optional<QString> error = co_await onSubmit(field_->lineEdit()->text());
  // `self` is tested first because the other checks read members. A route can be finished while
  // this body still exists, for instance after Cancel, and must not be closed a second time.
  if (!self || !route_ || route_->isFinished()) co_return;
  if (!error) {
    route_->close(true);
    co_return;
  }
  setBusy(false);
  field_->setError(std::move(error));
}

void AlbumNameDialog::setBusy(bool busy) {
  busy_ = busy;
  // Until build() has stored the button, only the flag changes.
  if (!submitButton_) return;
  if (busy) {
    // An empty handler is what disables the button; the other branch puts the same action back.
    submitButton_->setOnPress({});
  } else {
    QPointer<AlbumNameDialog> self = this;
    submitButton_->setOnPress([self] {
      if (self) self->submit();
    });
  }
}

QCoro::Task<std::optional<bool>> showTextInputDialog(QWidget* context, QString submitLabel,
                                                     std::optional<QString> message,
                                                     AlbumNameSubmit onSubmit, QString title) {
  const kit::QfColor barrier = kit::QfPalette::of(context).modalBarrierColor();
  // The builder keeps its own copy of the inputs and hands a fresh one to each build, with an
  // empty initial text.
  std::function<QWidget*(kit::MgDialogRoute&)> builder =
      [inputs = AlbumNameDialog::Inputs{std::move(title), std::move(message),
                                        std::move(submitLabel), QString(), std::move(onSubmit)}](
          kit::MgDialogRoute& route) { return AlbumNameDialog::build(route, inputs); };
  return kit::showMgDialog<bool>(context, std::move(builder), barrier, true);
}

}  // namespace vellora::views
