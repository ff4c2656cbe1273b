#pragma once

#include "app/views/account/account_sync_engine.h"

namespace vellora::cloud {
class AccountService;
}

namespace vellora::views {

// The account side of the sync engine while the engine has no account binding of its own: it
// reports sync off, never holds a switch back, signs out and deletes through the account
// service alone, and has no cycle to run. The service must outlive it. UI thread only.
class SessionSyncEngine final : public AccountSyncEngine {
 public:
  explicit SessionSyncEngine(cloud::AccountService& account) : account_(account) {}

  sync::SyncStatus status() const override { return {}; }
  core::Stream<sync::SyncStatus> statusChanges() const override { return statuses_.stream(); }
  QCoro::Task<sync::SignOutResult> signOut(bool force) override;
  QCoro::Task<std::optional<sync::PendingAccountSwitch>> refreshAccountBinding() override;
  QCoro::Task<> confirmAccountSwitch() override;
  QCoro::Task<> abandonAccountSwitch() override;
  QCoro::Task<QString> deleteAccount(QString confirmation) override;
  QCoro::Task<> requestSync() override;

 private:
  cloud::AccountService& account_;
  core::Publisher<sync::SyncStatus> statuses_;
};

}  // namespace vellora::views
