#pragma once

#include "app/cloud/account/auth_provider.h"
#include "app/cloud/account/sign_in_types.h"
#include "app/shell/sign_in_busy.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace vellora::cloud {
class AccountService;
}

namespace vellora::kit {
class MgButton;
class MgDialogRoute;
}  // namespace vellora::kit

namespace vellora::views {

class AccountActions;

// What the sign-in dialog works with: the account service's sign-in, the container's "google"
// and "apple" providers and the account actions (none: a sign-in stands without the
// pending-switch question). All must outlive the dialog.
struct SignInDialogInputs {
  std::function<QCoro::Task<cloud::SignInResult>(cloud::AuthProvider&)> signIn;
  cloud::AuthProvider* google = nullptr;
  cloud::AuthProvider* apple = nullptr;
  AccountActions* actions = nullptr;
};

SignInDialogInputs signInDialogInputs(cloud::AccountService& account, cloud::AuthProvider& google,
                                      cloud::AuthProvider& apple, AccountActions* actions);

// The body of the sign-in dialog (medium): the Google button ("sign-in-google"), the note that
// this version signs in with Google ("sign-in-apple-note"), the not-available note when Google
// cannot be used, and the last failure ("sign-in-message"). One sign-in at a time; any outcome
// but ok leaves it idle with a message (never the service's own). While a sign-in runs the
// dialog stays open, except that while the browser is open for Google, Cancel and Escape end
// that wait. A refusal of the key store is logged with its code. Ok runs the pending-switch
// question and closes with its answer. UI thread only.
class SignInDialog : public QWidget {
  Q_OBJECT

 public:
  static QWidget* build(kit::MgDialogRoute& route, SignInDialogInputs inputs);
  ~SignInDialog() override;

  shell::SignInBusy busy() const { return busy_; }
  const std::optional<QString>& message() const { return message_; }
  // A provider's button.
  void press(shell::SignInBusy provider);
  // The cancel button and Escape: closes with false when idle; ends the browser wait while
  // Google's sign-in waits for it; otherwise nothing.
  void cancel();

 private:
  SignInDialog(SignInDialogInputs inputs, kit::MgDialogRoute& route);
  QCoro::Task<> runSignIn(shell::SignInBusy provider);
  bool waitingForBrowser() const;
  void refresh();

  SignInDialogInputs inputs_;
  QPointer<kit::MgDialogRoute> route_;
  shell::SignInBusy busy_ = shell::SignInBusy::none;
  std::optional<QString> message_;
  kit::MgButton* googleButton_ = nullptr;
  QLabel* messageLabel_ = nullptr;
  QPointer<kit::MgButton> cancelButton_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Opens the sign-in dialog over the window of `context`, its barrier not closing it: false at
// once while another sign-in dialog is open; otherwise true when signed in (and any pending
// account switch accepted), false when it closed any other way.
QCoro::Task<bool> showSignInDialog(QWidget* context, SignInDialogInputs inputs);

}  // namespace vellora::views
