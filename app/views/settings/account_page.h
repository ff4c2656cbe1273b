#pragma once

#include "app/cloud/session/auth_session.h"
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
}  // namespace vellora::cloud

namespace vellora::views {

// What the account page works with; the service and the photo cache must outlive it. Without
// a service the page stays signed out; without `signIn` its sign-in button is disabled.
struct SettingsAccountInputs {
  cloud::AccountService* account = nullptr;
  cloud::AccountPhotoCache* photos = nullptr;
  // Opens the sign-in dialog over the window of the given widget; whether it signed in.
  std::function<QCoro::Task<bool>(QWidget*)> signIn;
};

// The settings' account page, built again on every profile. Signed out: the account
// explanation and the sign-in row ("settings-account-sign-in"). Signed in: the avatar button
// ("settings-account-avatar", 48, switching between photo and initial), the primary name
// ("settings-account-name"), the e-mail under it when the account has a name as well
// ("settings-account-email"), and the account caption. UI thread only.
class AccountPage : public SettingsPage {
  Q_OBJECT

 public:
  explicit AccountPage(SettingsAccountInputs inputs, QWidget* parent = nullptr);
  ~AccountPage() override;

  const std::optional<cloud::AccountProfile>& profile() const { return profile_; }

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

  SettingsAccountInputs inputs_;
  std::optional<cloud::AccountProfile> profile_;
  core::Subscription profiles_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::views
