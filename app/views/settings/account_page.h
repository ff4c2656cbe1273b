#pragma once

#include "app/cloud/session/auth_session.h"
#include "app/core/clock.h"
#include "app/core/stream.h"
#include "app/views/settings/settings_page.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vellora::cloud {
class AccountService;
class AccountPhotoCache;
struct AccountDevice;
}  // namespace vellora::cloud

namespace vellora::views {

class AccountActions;
class AccountSettingsState;
class AccountSyncEngine;

// What the account page works with; everything must outlive it. Without a service the page
// stays signed out; without `signIn` its sign-in button is disabled; without the sync engine
// and the account actions it shows who is signed in and nothing more.
struct SettingsAccountInputs {
  cloud::AccountService* account = nullptr;
  cloud::AccountPhotoCache* photos = nullptr;
  // Opens the sign-in dialog over the window of the given widget; whether it signed in.
  std::function<QCoro::Task<bool>(QWidget*)> signIn;
  AccountSyncEngine* engine = nullptr;
  AccountActions* actions = nullptr;
  // The time of the status line; the system's when absent.
  const core::Clock* clock = nullptr;
};

// The settings' account page, built again on every profile and sync status. Signed out: the
// account explanation and the sign-in row ("settings-account-sign-in"). Signed in: the avatar
// button ("settings-account-avatar", 48, switching between photo and initial), the primary name
// ("settings-account-name"), the e-mail under it when the account has a name as well
// ("settings-account-email") and the caption; then the sync status ("settings-account-status")
// with sync now ("settings-account-sync-now") or, while another account's changes wait, the
// resolve button ("settings-account-resolve"); the devices ("settings-account-devices": the
// retry row, the busy indicator, the no-devices text or one row per device with the current
// device's badge or a revoke button); sign out and delete account. The devices are read again
// whenever the page is made. UI thread only.
class AccountPage : public SettingsPage {
  Q_OBJECT

 public:
  explicit AccountPage(SettingsAccountInputs inputs, QWidget* parent = nullptr);
  ~AccountPage() override;

  const std::optional<cloud::AccountProfile>& profile() const { return profile_; }
  // Null without the sync engine and the account actions.
  AccountSettingsState* state() const { return state_.get(); }

  // The trimmed display name when it is not empty, else the e-mail, else the id's first eight
  // characters.
  static QString primaryName(const cloud::AccountUser& user);
  // The e-mail, shown under the primary name only when that is the display name.
  static std::optional<QString> secondLine(const cloud::AccountUser& user);

 protected:
  void build(QVBoxLayout& column) override;

 private:
  void buildSignedOut(QVBoxLayout& column);
  void buildSignedIn(QVBoxLayout& column, const cloud::AccountProfile& profile);
  void buildSync(QVBoxLayout& column);
  QWidget* deviceList();
  QWidget* deviceRow(const cloud::AccountDevice& device);

  SettingsAccountInputs inputs_;
  std::optional<cloud::AccountProfile> profile_;
  std::unique_ptr<AccountSettingsState> state_;
  core::Subscription profiles_;
  core::Subscription stateChanges_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::views
