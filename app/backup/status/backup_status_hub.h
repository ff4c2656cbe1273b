#pragma once

// The one builder of the backup's status for the whole app: it listens to the engine, the
// queue table, the catalog uploader, the backup preferences and the session, and publishes a
// new BackupStatus whenever a computation gives one that differs. Bursts of events give one
// computation at once and at most one more per second. UI thread only.

#include "app/backup/catalog/catalog_head.h"
#include "app/backup/catalog/catalog_snapshot.h"
#include "app/backup/engine/backup_engine_state.h"
#include "app/backup/status/backup_status.h"
#include "app/cloud/session/account_user.h"
#include "app/core/stream.h"
#include "app/database/catalog_store.h"
#include "app/kit/base/timer_scheduler.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellora::cloud {
class AccountService;
}

namespace vellora::backup {

class BackupEngine;
class BackupSettingsStore;
class CatalogChangeUploader;

// What the hub reads of the engine, the catalog uploader and the account service. A function
// left empty reads as nothing (no account, no head, an empty catalog, the idle engine).
struct BackupStatusSources {
  std::function<BackupEngineState()> engineState;
  core::Stream<BackupEngineState> engineStates;
  std::function<std::optional<QString>()> boundAccount;
  std::function<std::optional<CatalogHead>()> lastHead;
  std::function<CatalogSnapshot()> snapshot;
  core::Stream<CatalogSnapshot> snapshots;
  std::function<bool()> hasSession;
  core::Stream<std::optional<cloud::AccountUser>> sessionUsers;

  // The sources as the app has them; the three must outlive the hub.
  static BackupStatusSources of(const BackupEngine& engine, const CatalogChangeUploader& uploader,
                                const cloud::AccountService& accounts);
};

class BackupStatusHub {
 public:
  static constexpr qint64 kThrottleMs = 1000;

  // `settings`, `store` and `timers` must outlive the hub.
  BackupStatusHub(BackupStatusSources sources, BackupSettingsStore& settings,
                  database::CatalogStore& store, kit::TimerScheduler& timers);
  ~BackupStatusHub();
  BackupStatusHub(const BackupStatusHub&) = delete;
  BackupStatusHub& operator=(const BackupStatusHub&) = delete;

  // Subscribes to the five sources, once; later calls do nothing.
  void start();
  // Starts the hub and one rebuild; listeners get the current status at once, then every
  // status published.
  core::Stream<BackupStatus> statusStream();
  const BackupStatus& current() const { return current_; }

  // A rebuild now, and at most one more per second while requests keep coming.
  void requestRebuild();
  // Computes the status until no request came in meanwhile; publishes only a changed status.
  // A failed computation keeps the current status and logs its type.
  QCoro::Task<> rebuild();
  // The status of the moment, read from every source.
  QCoro::Task<BackupStatus> compute();

  // Whether the backup intro was answered for the account; marking it rebuilds the status.
  QCoro::Task<bool> isIntroAnswered(QString accountId);
  QCoro::Task<> markIntroAnswered(QString accountId);

  // How many computations ran (the throttle's tests and bench read it).
  int computations() const { return computations_; }

 private:
  void onThrottleFired();

  BackupStatusSources sources_;
  BackupSettingsStore& settings_;
  database::CatalogStore& store_;
  kit::TimerScheduler& timers_;
  BackupStatus current_;
  core::Publisher<BackupStatus> published_{true};
  std::vector<core::Subscription> subscriptions_;
  bool started_ = false;
  bool rebuilding_ = false;
  bool rebuildAgain_ = false;
  bool dirty_ = false;
  kit::Timer throttle_;
  int computations_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Counts the queue table's rows by state (one grouped read on the database's worker).
QCoro::Task<BackupQueueTally> tallyBackupQueue(database::CatalogStore& store);
// Counts the catalog's live media (on a pool thread).
QCoro::Task<BackupCatalogTally> tallyCatalogMedia(CatalogSnapshot snapshot);

}  // namespace vellora::backup
