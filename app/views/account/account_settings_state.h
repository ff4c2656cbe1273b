#pragma once

#include "app/cloud/account/account_device.h"
#include "app/cloud/session/auth_session.h"
#include "app/core/stream.h"
#include "app/sync/sync_status.h"

#include <qcoro/qcorotask.h>

#include <QList>

#include <memory>
#include <optional>

class QWidget;

namespace vellora::cloud {
class AccountService;
}

namespace vellora::views {

class AccountActions;
class AccountSyncEngine;

// This app's devices of an account, as the account section lists them: only "vellora"
// devices, the current one first, the others by last seen, newest first.
QList<cloud::AccountDevice> appDevicesInOrder(const QList<cloud::AccountDevice>& devices);

// The logic of the account section of the settings: the profile, the sync status and the
// device list, with the section's operations. Follows the profile (a new user loads the devices
// again) and the sync status; `changes` ticks after every change of what it holds. Nothing is
// stored once it is gone. The collaborators must outlive it. UI thread only.
class AccountSettingsState {
 public:
  AccountSettingsState(cloud::AccountService& account, AccountSyncEngine& engine,
                       AccountActions& actions);
  ~AccountSettingsState();
  AccountSettingsState(const AccountSettingsState&) = delete;
  AccountSettingsState& operator=(const AccountSettingsState&) = delete;

  const std::optional<cloud::AccountProfile>& profile() const { return profile_; }
  const sync::SyncStatus& syncStatus() const { return syncStatus_; }
  // None while loading (or not loaded).
  const std::optional<QList<cloud::AccountDevice>>& devices() const { return devices_; }
  bool devicesFailed() const { return devicesFailed_; }
  bool syncing() const { return syncing_; }
  core::Stream<int> changes() const { return changes_.stream(); }

  // Signed in: the list cleared (loading), then read again; "conta: falha ao ler os aparelhos: "
  // and the failed flag when it cannot be read. Signed out: list and flag cleared.
  QCoro::Task<> loadDevices();
  // Signs another device out through the account actions; the list again after it worked.
  QCoro::Task<> revokeDevice(QWidget* context, cloud::AccountDevice device);
  // Sync now, the running flag set meanwhile; the devices again afterwards.
  QCoro::Task<> syncNow();
  QCoro::Task<> resolvePendingSwitch(QWidget* context);
  // The avatar's press: the photo hidden or shown again.
  QCoro::Task<> togglePhoto();

 private:
  void changed();

  cloud::AccountService& account_;
  AccountSyncEngine& engine_;
  AccountActions& actions_;
  std::optional<cloud::AccountProfile> profile_;
  sync::SyncStatus syncStatus_;
  std::optional<QList<cloud::AccountDevice>> devices_;
  bool devicesFailed_ = false;
  bool syncing_ = false;
  // Only the latest load stores its answer.
  quint64 loads_ = 0;
  core::Publisher<int> changes_;
  core::Subscription profiles_;
  core::Subscription statuses_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::views
