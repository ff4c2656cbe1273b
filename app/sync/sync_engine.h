#pragma once

// The one synchronisation engine of the app. It owns the sync store, the outbox, the hybrid
// logical clock (and its persistence), the remote change applier, the settings family and the
// realtime socket; it runs one cycle at a time (first-sync adoption, push, pull or snapshot,
// settings family, settings adoption, parked purge), folds every request made during a cycle
// into exactly one more, retries transient failures after 2, 4, 8 … 60 s and publishes its
// SyncStatus. It works for the bound account: the signed-in user, bound on one serial chain
// whenever the session changes.
//
// The database, account service, caller and timer scheduler outlive it. UI thread only.

#include "app/cloud/account/account_service.h"
#include "app/cloud/account/authorized_caller.h"
#include "app/core/async_gate.h"
#include "app/core/clock.h"
#include "app/core/stream.h"
#include "app/database/sql_database.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/sync/account_switch.h"
#include "app/sync/clock_persistence.h"
#include "app/sync/hybrid_logical_clock.h"
#include "app/sync/remote_change_applier.h"
#include "app/sync/settings_family_sync.h"
#include "app/sync/sync_adapter.h"
#include "app/sync/sync_outbox.h"
#include "app/sync/sync_socket.h"
#include "app/sync/sync_status.h"
#include "app/sync/sync_store.h"
#include "app/sync/sync_wire.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vellora::sync {

class SyncEngine {
 public:
  static constexpr int kBatchRecordLimit = 100;
  static constexpr qint64 kBatchByteLimit = 262'144;
  static constexpr qint64 kRecordByteLimit = 65'536;
  static constexpr qint64 kDebounceMs = 2'000;
  static constexpr qint64 kRetryBaseMs = 2'000;
  static constexpr qint64 kRetryCapMs = 60'000;
  // A retry-after from the service is held within these: 0 or less cannot spin the engine, a
  // huge one cannot overflow the timer.
  static constexpr qint64 kRetryAfterMinMs = 2'000;
  static constexpr qint64 kRetryAfterMaxMs = 24LL * 3600 * 1000;
  // 409 answers one push run follows with a resend; the next one ends the cycle.
  static constexpr int kConflictResendLimit = 3;
  static constexpr int kClockCorrectionLimit = 2;
  static constexpr qint64 kFamilyRoundIntervalMs = 60'000;
  static constexpr qint64 kParkedPurgeIntervalMs = 24LL * 3600 * 1000;
  static constexpr qint64 kParkedMaxAgeMs = 90LL * 24 * 3600 * 1000;

  SyncEngine(SyncEngineConfig config, database::SqlDatabase& db, cloud::AccountService& account,
             cloud::AuthorizedCaller& caller, kit::TimerScheduler& timers);
  ~SyncEngine();
  SyncEngine(const SyncEngine&) = delete;
  SyncEngine& operator=(const SyncEngine&) = delete;

  // Restores the cursor, clock and last sync time, attaches the adapters, listens to the
  // outbox and the account's user, and binds the signed-in user. Does nothing the second time.
  QCoro::Task<> start();
  bool started() const { return started_; }

  // Completes when a cycle that began after the call has ended (at once when nothing can run).
  QCoro::Task<> requestSync();
  // Back in the foreground: reconnect the socket, mark the settings dirty, ask for a cycle.
  QCoro::Task<> resume();

  // Ties the engine to `user` (none: signed out), after the bindings asked before. A request
  // for the user of the latest one, unless forced, only waits for that one. Another owner's
  // data is wiped first, unless it has unsent changes: then the switch waits for the user's
  // decision. A new owner starts from cursor 0 with its settings to adopt. Failures become the
  // status error "internal".
  QCoro::Task<> bindAccount(std::optional<cloud::AccountUser> user, bool force = false);
  // Cycles, retries, debounced pushes and the resume wait while this holds: suspended, a
  // switch pending, a failed wipe, or the signed-in user is not the bound one (also while a
  // binding runs).
  bool isAccountSwitchBlocked() const;
  const std::optional<PendingAccountSwitch>& pendingSwitch() const { return pendingSwitch_; }
  // Pushes what is unsent first; refuses (unsentChanges) when changes would be lost, unless
  // forced. Signs out, then wipes the local sync data.
  QCoro::Task<SignOutResult> signOut(bool force = false);
  // The pending switch given up: the new user is signed out again.
  QCoro::Task<> abandonAccountSwitch();
  // The pending switch accepted: the previous owner's data is wiped and the new user bound.
  QCoro::Task<> confirmAccountSwitch();
  // Binds the session's user again (not forced); answers the pending switch, if any.
  QCoro::Task<std::optional<PendingAccountSwitch>> refreshAccountBinding();
  // Deletes the account at the service with the engine suspended; answers the job id.
  QCoro::Task<QString> deleteAccount(QString confirmation);
  // Wipes the outbox, parked records, local synced settings and sync meta (the clock kept);
  // restartable through "clear_pending". Answers whether it completed.
  QCoro::Task<bool> clearLocalSyncData();
  // "owner_user_id"; an older "user_id" is moved there on the way.
  QCoro::Task<std::optional<QString>> ownerUserId();
  const std::optional<QString>& boundUserId() const { return boundUserId_; }
  // Cancels the debounce and retry timers and waits for the running cycle, if any.
  QCoro::Task<> quiesce();

  const SyncStatus& status() const { return status_; }
  core::Stream<SyncStatus> statusChanges() const { return statusStream_.stream(); }
  core::Stream<qint64> mediaChanges() const { return mediaStream_.stream(); }

  qint64 cursor() const { return cursor_; }
  qint64 backoffMs() const { return backoffMs_; }
  bool retryPending() const { return retryTimer_.isActive(); }
  const QString& deviceId() const { return deviceId_; }
  HybridLogicalClock& clock() { return clock_; }
  SyncOutbox& outbox() { return outbox_; }
  SyncStore& store() { return store_; }

  void emitStatus(const SyncStatus& next);
  // With a retry-after, that delay (held to 2 s … 24 h); else the doubling backoff.
  void scheduleRetry(std::optional<std::chrono::seconds> retryAfter = std::nullopt);

  // Socket callbacks.
  void onHello(const HelloMessage& hello);
  void onRemoteChanged(qint64 seq);
  void onMediaChanged(qint64 seq);
  void onRealtimeChanged(bool connected);

  // The callers waiting for one cycle.
  struct Waiters;

 private:
  bool signedIn() const { return account_.currentSession().has_value(); }
  std::optional<cloud::AccountUser> sessionUser() const;
  QCoro::Task<> restoreState();
  QCoro::Task<> runBinding(std::optional<cloud::AccountUser> user);
  // The binding's steps; a failure reaches runBinding.
  QCoro::Task<> bindSteps(std::optional<cloud::AccountUser> user);
  QCoro::Task<> markClearFailed();
  // Holds the engine still and wipes the local sync data; a failed wipe is marked for the next
  // binding to finish, and answers false.
  QCoro::Task<bool> quiesceAndWipe();
  QCoro::Task<> resetAfterDeletion();
  QCoro::Task<> signOutSteps(qint64 unsent, bool offline, SignOutResult* result);
  void startCycle();
  QCoro::Task<> runCycle(std::shared_ptr<Waiters> served);
  QCoro::Task<> runGuarded();
  QCoro::Task<> syncOnce();
  QCoro::Task<> runFamilyRound();
  QCoro::Task<> adoptOnFirstSync();
  QCoro::Task<> adoptSettings();
  QCoro::Task<> purgeParked();
  void onOutboxChanged();
  QCoro::Task<> refreshPending();
  qint64 nowMs() const;

  // Push (sync_engine_push.cpp).
  QCoro::Task<> push();
  QCoro::Task<std::optional<SyncChange>> buildChange(OutboxEntry entry);
  QCoro::Task<> rejectRecord(OutboxEntry entry, QString message);
  QCoro::Task<> restampRecords(std::vector<OutboxEntry> entries);
  QCoro::Task<> setCursor(qint64 cursor);

  // Pull (sync_engine_pull.cpp).
  QCoro::Task<> pull();
  QCoro::Task<> applyPullPage(PullPage page);
  QCoro::Task<> snapshot();
  QCoro::Task<> applySnapshotPage(SnapshotPage page, std::map<QString, QSet<QString>>& seen);
  // Local records the snapshot did not list and no local change waits for: removed, not
  // enqueued. Answers how many.
  QCoro::Task<int> removeUnlisted(std::map<QString, QSet<QString>> seen);

  SyncEngineConfig config_;
  cloud::AccountService& account_;
  cloud::AuthorizedCaller& caller_;
  kit::TimerScheduler& timers_;
  const core::Clock& systemClock_;
  SyncStore store_;
  SyncOutbox outbox_;
  HybridLogicalClock clock_;
  ClockPersistence clockPersistence_;
  RemoteChangeApplier applier_;
  SettingsSyncAdapter* settingsAdapter_ = nullptr;  // one of config_'s adapters, if any
  std::unique_ptr<SettingsFamilySync> family_;
  std::unique_ptr<SyncSocket> socket_;

  SyncStatus status_;
  core::Publisher<SyncStatus> statusStream_;
  core::Publisher<qint64> mediaStream_;
  bool started_ = false;
  QString deviceId_ = QString(32, u'0');
  qint64 cursor_ = 0;
  bool running_ = false;
  bool rerun_ = false;
  std::shared_ptr<Waiters> nextWaiters_;
  std::shared_ptr<Waiters> runningWaiters_;
  kit::Timer retryTimer_;
  kit::Timer debounceTimer_;
  qint64 backoffMs_ = 0;
  std::optional<SyncError> cycleError_;
  bool settingsDirty_ = true;
  bool familyDisabled_ = false;
  std::optional<qint64> lastFamilyRoundMs_;
  std::optional<qint64> lastPurgeMs_;
  bool forceSnapshot_ = false;
  core::Subscription outboxListening_;
  core::Subscription userListening_;
  std::optional<QString> boundUserId_;
  std::optional<QString> requestedUserId_;
  bool bindRequested_ = false;
  core::AsyncMutex bindingChain_;
  std::shared_ptr<Waiters> latestBinding_;
  std::optional<PendingAccountSwitch> pendingSwitch_;
  std::optional<QString> confirmedUserId_;
  bool suspended_ = false;
  bool clearFailed_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::sync
