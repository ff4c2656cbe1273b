#pragma once

#include "app/sync/sync_engine.h"
#include "app/views/account/account_sync_engine.h"

namespace vellora {

// The account screens' view of the app's one sync engine, which binds the signed-in account,
// holds a switch back over unsent changes and signs out after sending them. The engine must
// outlive it. UI thread only.
class EngineAccountSync final : public views::AccountSyncEngine {
 public:
  explicit EngineAccountSync(sync::SyncEngine& engine) : engine_(engine) {}

  sync::SyncStatus status() const override { return engine_.status(); }
  core::Stream<sync::SyncStatus> statusChanges() const override { return engine_.statusChanges(); }

  QCoro::Task<sync::SignOutResult> signOut(bool force) override {
    auto signingOut = engine_.signOut(force);
    sync::SignOutResult result = co_await signingOut;
    co_return result;
  }
  QCoro::Task<std::optional<sync::PendingAccountSwitch>> refreshAccountBinding() override {
    auto binding = engine_.refreshAccountBinding();
    std::optional<sync::PendingAccountSwitch> pending = co_await binding;
    co_return pending;
  }
  QCoro::Task<> confirmAccountSwitch() override {
    auto confirming = engine_.confirmAccountSwitch();
    co_await confirming;
  }
  QCoro::Task<> abandonAccountSwitch() override {
    auto abandoning = engine_.abandonAccountSwitch();
    co_await abandoning;
  }
  QCoro::Task<QString> deleteAccount(QString confirmation) override {
    auto deleting = engine_.deleteAccount(std::move(confirmation));
    QString job = co_await deleting;
    co_return job;
  }
  QCoro::Task<> requestSync() override {
    auto syncing = engine_.requestSync();
    co_await syncing;
  }

 private:
  sync::SyncEngine& engine_;
};

}  // namespace vellora
