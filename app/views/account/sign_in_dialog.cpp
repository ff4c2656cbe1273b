/*
 * Builds the sign-in dialog, runs one provider sign-in at a time and closes with whether the
 * account was accepted. showSignInDialog opens a route whose builder is build(), and build() wraps
 * the SignInDialog body in a frame with a cancel button. A press goes through press() to
 * runSignIn(), which awaits the provider and then either closes the route or returns to idle with
 * a message. busy_ and message_ hold the whole visible state, and refresh() must run after they
 * change. The body can be destroyed during a wait, so the code after one tests for that before
 * using members.
 */
#include "app/views/account/sign_in_dialog.h"

#include "app/cloud/account/account_service.h"
#include "app/cloud/session/secret_store.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/kit/mg/button.h"
#include "app/kit/mg/dialog.h"
#include "app/kit/mg/dialog_count.h"
#include "app/kit/mg/dialog_route.h"
#include "app/kit/qf/palette.h"
#include "app/kit/qf/typography.h"
#include "app/l10n/app/app_localizations.h"
#include "app/l10n/marrowgate/marrowgate_localizations.h"
#include "app/l10n/tessaran_sync/tessaran_sync_localizations.h"
#include "app/views/account/account_actions.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace vellora::views {

using SignInBusy = shell::SignInBusy;

namespace {

// Picks the text for a sign-in that did not succeed. The caller handles ok before coming here, so
// ok shares the general failure text with failed. The cases have no default, which lets a compiler
// point out a status added later.
QString signInFailureText(const QWidget* context, cloud::SignInStatus status,
                          const QString& providerName) {
  const auto texts = l10n::tessaranSyncLocalizationsOrEnglish(context);
  const auto app = l10n::AppLocalizations::of(context);
  switch (status) {
    case cloud::SignInStatus::canceled:
      return app->signInCanceled();
    case cloud::SignInStatus::notConfigured:
      return texts->signInProviderNotAvailable(providerName);
    case cloud::SignInStatus::offline:
      return app->noConnectionTryLater();
    case cloud::SignInStatus::ok:
    case cloud::SignInStatus::failed:
      break;
  }
  return app->signInFailed();
}

}  // namespace

// The lambda holds the service by reference and the dialog sees just this function, so another
// sign-in can stand in for the service.
SignInDialogInputs signInDialogInputs(cloud::AccountService& account, cloud::AuthProvider& google,
                                      cloud::AuthProvider& apple, AccountActions* actions) {
  return {[&account](cloud::AuthProvider& provider) { return account.signIn(provider); }, &google,
          &apple, actions};
}

// Lays out the body from top to bottom but attaches no press handler: the Google button does
// nothing until build() calls refresh().
SignInDialog::SignInDialog(SignInDialogInputs inputs, kit::MgDialogRoute& route)
    : inputs_(std::move(inputs)), route_(&route) {
  const auto texts = l10n::tessaranSyncLocalizationsOrEnglish(&route);
  const auto app = l10n::AppLocalizations::of(&route);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);

  googleButton_ = new kit::MgButton(texts->signInWithGoogle(), {}, kit::MgButtonKind::primary);
  googleButton_->setObjectName(QStringLiteral("sign-in-google"));
  googleButton_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  layout->addWidget(googleButton_);

  // This build has no Apple sign-in: the note says how an Apple account is reached.
#ifdef Q_OS_MACOS
  const QString appleNote = app->signInGoogleHintMac();
#else
  const QString appleNote = app->signInGoogleHintWindowsLinux();
#endif
  QLabel* note = kit::mg_dialog::textLabel(appleNote, kit::QfTypography::secondary12(&route), this);
  note->setObjectName(QStringLiteral("sign-in-apple-note"));
  layout->addWidget(note);

  // A provider that was not supplied counts as unavailable, just like one that reports so itself.
  if (!inputs_.google || !inputs_.google->available()) {
    QLabel* unavailable =
        kit::mg_dialog::textLabel(texts->signInProviderNotAvailable(texts->googleProviderName()),
                                  kit::QfTypography::secondary12(&route), this);
    unavailable->setObjectName(QStringLiteral("sign-in-google-unavailable"));
    layout->addWidget(unavailable);
  }

  // Starts empty and hidden; refresh() shows it whenever message_ holds a text.
  messageLabel_ = kit::mg_dialog::textLabel(QString(), kit::QfTypography::body12(&route), this);
  messageLabel_->setObjectName(QStringLiteral("sign-in-message"));
  messageLabel_->hide();
  layout->addWidget(messageLabel_);
}

SignInDialog::~SignInDialog() {
  *alive_ = false;
}

// Returns the frame, not the SignInDialog inside it. The order matters: the cancel button exists
// only once the frame is built, and the final refresh() needs it to attach the handlers.
QWidget* SignInDialog::build(kit::MgDialogRoute& route, SignInDialogInputs inputs) {
  core::assertUiThread("SignInDialog::build");
  auto* body = new SignInDialog(std::move(inputs), route);
  // The button callback and the close guard hold a weak pointer, since either may be called after
  // the body is gone.
  QPointer<SignInDialog> self = body;
  kit::MgDialog::Config config;
  config.title = l10n::AppLocalizations::of(&route)->signInTitle();
  config.message = l10n::AppLocalizations::of(&route)->accountBenefitsMessage();
  config.content = body;
  config.size = kit::MgDialogSize::medium;
  config.actions.push_back({l10n::MarrowgateLocalizations::of(&route)->cancel(),
                            [self] {
                              if (self) self->cancel();
                            },
                            kit::MgButtonKind::secondary, false});
  auto* dialog = new kit::MgDialog(std::move(config), route);
  // Cancel is the only action pushed above, so the last button is the cancel button. An action
  // added after it would break this lookup.
  body->cancelButton_ = dialog->buttons().back();
  // Escape, the close button: the same rule as the cancel button.
  route.setCloseGuard([self](kit::OverlayCloseReason) -> QCoro::Task<bool> {
    if (!self) co_return true;
    // When idle the guard simply lets the close through. Calling cancel() here as well would ask
    // the route to close again from inside its own guard.
    if (self->busy_ == SignInBusy::none) co_return true;
    self->cancel();
    co_return false;
  });
  body->refresh();
  return dialog;
}

bool SignInDialog::waitingForBrowser() const {
  return busy_ == SignInBusy::google && inputs_.google && inputs_.google->waitingForBrowser();
}

// Ending the browser wait leaves busy_ as it is. The awaited sign-in then answers, and runSignIn()
// sets the dialog back to idle with the matching message.
void SignInDialog::cancel() {
  if (busy_ == SignInBusy::none) {
    if (route_) route_->close(false);
    return;
  }
  // A closed browser tab would otherwise hold the dialog until the wait times out.
  if (waitingForBrowser()) inputs_.google->cancel();
}

void SignInDialog::press(SignInBusy provider) {
  if (busy_ != SignInBusy::none) return;
  // Any value other than google selects the Apple provider, so callers must pass google or apple
  // and not none.
  cloud::AuthProvider* chosen = provider == SignInBusy::google ? inputs_.google : inputs_.apple;
  if (!chosen || !chosen->available() || !inputs_.signIn) return;
  // The task is dropped on purpose: a QCoro task starts at once and keeps running without its
  // handle.
  runSignIn(provider);
}

// Expects the checks of press(): the chosen provider is dereferenced without a null test. busy_ is
// set before the first wait, so a second press is turned away while this one runs.
QCoro::Task<> SignInDialog::runSignIn(SignInBusy provider) {
  const auto texts = l10n::tessaranSyncLocalizationsOrEnglish(this);
  const auto app = l10n::AppLocalizations::of(this);
  cloud::AuthProvider& chosen = provider == SignInBusy::google ? *inputs_.google : *inputs_.apple;
  const QString providerName =
      provider == SignInBusy::google ? texts->googleProviderName() : texts->providerApple();
  busy_ = provider;
  // Google's sign-in goes through the browser: say where the user is expected.
  message_ = provider == SignInBusy::google ? std::optional<QString>(app->signInBrowserOpened())
                                            : std::nullopt;
  refresh();

  // Expires when the dialog is destroyed. It is a local, so it can be tested after the wait even
  // when this no longer points to a dialog.
  std::weak_ptr<bool> alive = alive_;
  const auto signIn = inputs_.signIn;  // the dialog may be gone when it answers
  cloud::SignInResult result;
  std::optional<QString> keyStoreCode;
  try {
    auto running = signIn(chosen);
    result = co_await running;
  } catch (const cloud::KeyStoreException& error) {
    keyStoreCode = error.name();
  } catch (const std::exception& error) {
    core::logLine(u"conta", QStringLiteral("falha ao entrar: ") + core::errorTypeName(error));
    result = cloud::SignInResult{cloud::SignInStatus::failed, std::nullopt, std::nullopt};
  }
  if (keyStoreCode) {
    // Logged ahead of the liveness test, so the refusal is recorded even if the dialog has gone.
    core::logLine(u"conta", QStringLiteral("o cofre da sessão recusou: ") + *keyStoreCode);
    if (alive.expired() || !route_ || route_->isFinished()) co_return;
    busy_ = SignInBusy::none;
#ifdef Q_OS_LINUX
    message_ = app->keyringMissingMessage();
#else
    message_ = app->signInFailed();
#endif
    refresh();
    co_return;
  }
  // The expiry test comes first because route_ is a member and may be read only while the dialog
  // exists.
  if (alive.expired() || !route_ || route_->isFinished()) co_return;
  if (result.status == cloud::SignInStatus::ok) {
    bool accepted = true;
    if (inputs_.actions) {
      // Copied to a local because the dialog may be destroyed during the question, and its route_
      // with it. busy_ stays set meanwhile, so no second sign-in can start.
      QPointer<kit::MgDialogRoute> route = route_;
      auto resolving = inputs_.actions->resolvePendingSwitch(this);
      accepted = co_await resolving;
      if (!route || route->isFinished()) co_return;
      route->close(accepted);
      co_return;
    }
    // Without account actions there is no question to ask, so the dialog closes with true.
    route_->close(accepted);
    co_return;
  }
  busy_ = SignInBusy::none;
  message_ = signInFailureText(this, result.status, providerName);
  refresh();
}

// Derives the button label, both press handlers and the message line from busy_ and message_.
// While Google runs, its button loses its handler and cancel keeps one; while Apple runs, neither
// button has one.
void SignInDialog::refresh() {
  const auto texts = l10n::tessaranSyncLocalizationsOrEnglish(this);
  googleButton_->setLabel(busy_ == SignInBusy::google ? texts->signingIn()
                                                      : texts->signInWithGoogle());
  const bool googleUsable = inputs_.google && inputs_.google->available();
  if (busy_ == SignInBusy::none && googleUsable) {
    QPointer<SignInDialog> self = this;
    googleButton_->setOnPress([self] {
      if (self) self->press(SignInBusy::google);
    });
  } else {
    googleButton_->setOnPress({});
  }
  messageLabel_->setText(message_.value_or(QString()));
  messageLabel_->setVisible(message_.has_value());
  if (cancelButton_) {
    // Enabled when idle, and during Google's sign-in so that the browser wait can be ended.
    if (busy_ == SignInBusy::none || busy_ == SignInBusy::google) {
      QPointer<SignInDialog> self = this;
      cancelButton_->setOnPress([self] {
        if (self) self->cancel();
      });
    } else {
      cancelButton_->setOnPress({});
    }
  }
  // The frame's body scrolls inside the route: ask the route to place the frame again for the
  // new height.
  if (route_ && route_->dialog()) {
    // Posted rather than sent, so the frame is placed after the current call returns. Qt owns the
    // event and discards it if the dialog is destroyed first.
    QCoreApplication::postEvent(route_->dialog(), new QEvent(QEvent::LayoutRequest));
  }
}

QCoro::Task<bool> showSignInDialog(QWidget* context, SignInDialogInputs inputs) {
  core::assertUiThread("showSignInDialog");
  const kit::QfColor barrier = kit::QfPalette::of(context).modalBarrierColor();
  std::function<QWidget*(kit::MgDialogRoute&)> builder =
      [inputs = std::move(inputs)](kit::MgDialogRoute& route) {
        // The inputs are copied for the body, as the captured ones are const inside this lambda.
        return SignInDialog::build(route, inputs);
      };
  auto showing = kit::showMgDialog<bool>(context, std::move(builder), barrier,
                                         /*barrierDismissible=*/false, &kit::signInDialogCount());
  const std::optional<bool> answer = co_await showing;
  // A dialog that ends without an answer counts as not signed in.
  co_return answer.value_or(false);
}

}  // namespace vellora::views
