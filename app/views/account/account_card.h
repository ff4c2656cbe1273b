#pragma once

#include "app/cloud/session/auth_session.h"
#include "app/core/clock.h"
#include "app/core/stream.h"
#include "app/core/value_notifier.h"
#include "app/kit/mg/interactive.h"
#include "app/kit/mg/menu_entries.h"
#include "app/sync/sync_status.h"
#include "app/views/account/account_avatar.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace vellora::cloud {
class AccountService;
class AccountPhotoCache;
}  // namespace vellora::cloud

namespace vellora::views {

class AccountActions;
class BackupMenuStatus;

// What the library window hands its account card. Everything must outlive the card; the sync
// status holder holds none until the sync engine publishes its first status; without actions
// their menu entries show disabled, and the backup status may be absent.
struct AccountCardInputs {
  cloud::AccountService* account = nullptr;
  cloud::AccountPhotoCache* photos = nullptr;
  AccountActions* actions = nullptr;
  const core::ValueNotifier<std::optional<sync::SyncStatus>>* syncStatus = nullptr;
  const BackupMenuStatus* backup = nullptr;
  const core::Clock* clock = nullptr;
  std::function<void()> openAccountSettings;
  std::function<void()> openBackupSettings;
  std::function<void()> openSettings;
};

// The account card at the foot of the sidebar ("sidebar-account-card"). Signed out: the sign-in
// prompt with a person icon, opening the account settings. Signed in: the avatar (28), the
// trimmed display name (else the account's label) and one status line (the sync line, or the
// backup line until sync has published a status); a press opens the account menu at the card.
// Follows the profile, the sync status and the backup status. May be made without a parent:
// it reads its texts once it sits inside a localisation scope. UI thread only.
class AccountCard : public kit::MgInteractive {
  Q_OBJECT

 public:
  explicit AccountCard(AccountCardInputs inputs, QWidget* parent = nullptr);
  ~AccountCard() override;

  // The account menu for a sync state: the switch question (accountSwitchPending), the update
  // notice (needsUpdate), sync now, account, backup, settings, a separator and sign out.
  std::vector<kit::AppMenuEntry> menuItems(sync::SyncState state);

  QString title() const;
  QString statusLine() const;
  const std::optional<cloud::AccountProfile>& profile() const { return profile_; }
  AccountAvatar* avatar() const { return avatar_; }
  void openMenu();

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void setProfile(std::optional<cloud::AccountProfile> profile);
  void rebuild();

  AccountCardInputs inputs_;
  std::optional<cloud::AccountProfile> profile_;
  QWidget* iconSlot_ = nullptr;
  QPointer<AccountAvatar> avatar_;
  QLabel* title_ = nullptr;
  QLabel* status_ = nullptr;
  core::Subscription profiles_;
  core::Subscription syncChanges_;
  core::Subscription backupChanges_;
  QMetaObject::Connection themeConnection_;
};

}  // namespace vellora::views
