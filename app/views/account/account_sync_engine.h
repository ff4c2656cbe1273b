#pragma once

#include "app/core/stream.h"
#include "app/sync/account_switch.h"
#include "app/sync/sync_status.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>

namespace vellora::views {

// What the account flows and the account settings need of the sync engine: its status, the
// account binding (sign-out with the unsent changes, the pending switch, deletion with the
// engine held still) and a sync request. Failures are raised to the caller. UI thread only.
class AccountSyncEngine {
 public:
  virtual ~AccountSyncEngine() = default;
  virtual sync::SyncStatus status() const = 0;
  virtual core::Stream<sync::SyncStatus> statusChanges() const = 0;
  // Signs out after sending what is unsent; refuses with unsentChanges unless `force`.
  virtual QCoro::Task<sync::SignOutResult> signOut(bool force) = 0;
  // Binds the signed-in user again; the switch that waits for the user's answer, if any.
  virtual QCoro::Task<std::optional<sync::PendingAccountSwitch>> refreshAccountBinding() = 0;
  // Discards the previous account's changes and binds the new one.
  virtual QCoro::Task<> confirmAccountSwitch() = 0;
  // Signs the new account out again, keeping the previous one's changes.
  virtual QCoro::Task<> abandonAccountSwitch() = 0;
  // Deletes the account at the service; the deletion's job id.
  virtual QCoro::Task<QString> deleteAccount(QString confirmation) = 0;
  // Completes when a sync cycle that began after the call has ended.
  virtual QCoro::Task<> requestSync() = 0;
};

}  // namespace vellora::views
