// The backup cycle: one pass of refresh, planning, the gate and at most one batch, with the
// failures of its steps mapped to the published state.

#include "app/backup/api/media_api_errors.h"
#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/engine/backup_engine.h"
#include "app/backup/presence/presence_step.h"
#include "app/backup/queue/backup_queue.h"
#include "app/backup/settings/backup_settings_store.h"
#include "app/backup/transfer/transfer_values.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/sync/cloud_exceptions.h"

#include <QRandomGenerator>

using namespace Qt::StringLiterals;

namespace vellora::backup {

namespace {

// What a cycle's failure turns into.
struct CycleFailureEffect {
  // Text for the published state's error field; it stays empty when the failure is a pause, a
  // refusal or a cancelled request.
  std::optional<QString> error;
  bool notAllowed = false;
  std::optional<QDateTime> pauseUntil;
  // Read only when pauseUntil is set; pauseUntil() turns this code into the matching BackupWait.
  QString pauseCode;
};

// Rethrows the stored exception so that its type picks the handler. C++ takes the first handler
// that fits, so a type must stand before any type it derives from, and the catch-all stays last. A
// cancelled request yields an empty effect, so nothing is published for it.
CycleFailureEffect cycleFailureEffectOf(const std::exception_ptr& failure, const QDateTime& now) {
  CycleFailureEffect effect;
  try {
    std::rethrow_exception(failure);
  } catch (const sync::SyncSignedOutException&) {
    effect.error = u"signed_out"_s;
  } catch (const sync::SyncSessionLostException&) {
    effect.error = u"session_lost"_s;
  } catch (const sync::SyncNetworkException& error) {
    effect.error = u"network_"_s + error.reason();
  } catch (const sync::MediaCanceledException&) {
    // The account switch that cancelled the request deals with it.
  } catch (const RateLimitedError& error) {
    // The delay is counted from the moment the failure is handled: with now at 10:00:00 and a
    // count of 30, the pause runs to 10:00:30.
    effect.pauseUntil = now.addSecs(error.retryAfter().count());
    effect.pauseCode = u"rate_limited"_s;
  } catch (const MediaBudgetExhaustedError& error) {
    effect.pauseUntil = budgetResumeTime(error, *QRandomGenerator::global());
    effect.pauseCode = u"budget"_s;
  } catch (const MediaNotAllowedError&) {
    effect.notAllowed = true;
  } catch (const MediaApiError& error) {
    effect.error = core::errorTypeName(error);
  } catch (const sync::SyncApiException& error) {
    effect.error = core::errorTypeName(error);
  } catch (const TransferNetworkException& error) {
    effect.error = u"network_"_s + error.reason();
  } catch (...) {
    const QString name = core::errorTypeName(std::current_exception());
    core::logLine(u"backup", u"o ciclo falhou: "_s + name);
    effect.error = name;
  }
  return effect;
}

}  // namespace

// The end instant itself counts as over: a pause until 15:00 no longer holds at 15:00:00.
// syncPausedUntil uses the same comparison when it clears the pause.
bool BackupEngine::isPausedLater() const {
  const std::optional<QDateTime>& until = state().pausedUntil;
  return until && clock_.now() < *until;
}

// Reads the published state, so whatever sets a pause, a wait or the user's pause has to be
// published before this is called.
BackupPhase BackupEngine::finalPhase() const {
  const BackupEngineState& now = state();
  if (isPausedLater() || now.wait || now.userPaused) return BackupPhase::waiting;
  return BackupPhase::idle;
}

// Clears the error and the two flags left by the previous binding. A pause already in the state is
// not touched here.
void BackupEngine::bindAccount(QString accountId) {
  account_ = std::move(accountId);
  publish({.phase = BackupPhase::idle,
           .error = std::optional<QString>(),
           .notAllowed = false,
           .quotaFull = false});
}

// A caller that arrives during a cycle gets that same run, and its own force value has no effect
// on it.
core::SharedRun<int> BackupEngine::runSharedCycle(bool force) {
  if (cycleInProgress()) return cycleRun_;
  cycleRun_ = core::SharedRun<int>::launch([this, force] { return runCycle(force); });
  return cycleRun_;
}

// Raises the stop flag and waits for the running cycle to notice it between steps. The cycle's
// failure is held back until the flag is lowered again, since throwing earlier would leave it
// raised and stop the work of later cycles.
QCoro::Task<> BackupEngine::stopAndWait() {
  stopRequested_ = true;
  std::exception_ptr failure;
  if (cycleInProgress()) {
    try {
      auto waiting = cycleRun_.wait();
      co_await waiting;
    } catch (...) {
      failure = std::current_exception();
    }
  }
  stopRequested_ = false;
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> BackupEngine::stopAndClear() {
  // Dropped before the first wait: a cycle that starts meanwhile finds no account and returns 0 at
  // once.
  account_.reset();
  stopRequested_ = true;
  if (cycleInProgress()) {
    try {
      auto waiting = cycleRun_.wait();
      co_await waiting;
    } catch (...) {
      // The cycle's own failure is of the account that is going: nothing to keep of it.
    }
  }
  stopRequested_ = false;
  // The queue and the spool are cleared after the running cycle has ended, because its steps could
  // otherwise write records back into an emptied queue.
  auto clearing = clearQueue(store_);
  co_await clearing;
  auto spool = clearSpool();
  co_await spool;
  state_.set(BackupEngineState::stopped());
}

QCoro::Task<> BackupEngine::storePausedUntil(QDateTime time) {
  if (!cycle_.settings) co_return;
  try {
    auto storing = cycle_.settings->setPausedUntil(std::move(time));
    co_await storing;
  } catch (...) {
    // The pause holds in memory; a restart only loses it early.
  }
}

QCoro::Task<> BackupEngine::pauseUntil(QDateTime time, QString code) {
  // Any code other than "budget" is shown as a rate limit, so a new kind of pause needs its own
  // branch here.
  const BackupWait wait = code == u"budget" ? BackupWait::budget : BackupWait::rateLimited;
  // Published before it is stored, so the pause holds for this process even while the write is
  // pending or when it fails.
  publish({.phase = BackupPhase::waiting,
           .pausedUntil = std::optional<QDateTime>(time),
           .error = std::optional<QString>(code),
           .wait = std::optional<BackupWait>(wait)});
  auto storing = storePausedUntil(time);
  co_await storing;
}

// Counts the queue afresh from the store, as planning and the batch may have changed it. States
// without items are absent from the map. If the load throws, running is still true, and runCycle
// has to lower it.
QCoro::Task<> BackupEngine::finishCycle(BackupPhase phase) {
  auto loading = loadQueueItems(store_);
  const std::vector<BackupQueueItem> records = co_await loading;
  QMap<database::BackupItemState, qint64> counts;
  for (const BackupQueueItem& record : records) ++counts[record.state];
  publish({.phase = phase, .counts = counts, .running = false});
}

QCoro::Task<> BackupEngine::syncPausedUntil() {
  std::optional<QDateTime> stored;
  if (cycle_.settings) {
    auto reading = cycle_.settings->pausedUntil();
    stored = co_await reading;
  }
  const std::optional<QDateTime> current = state().pausedUntil;
  const QDateTime now = clock_.now();
  // A stored pause is taken over when it is still ahead and later than the one in memory. At
  // 14:00, with nothing in memory and 15:00 stored, the state becomes paused until 15:00. The code
  // of the pause is not stored, so it comes back as a budget wait.
  if (stored && (!current || *current < *stored) && now < *stored) {
    publish({.pausedUntil = std::optional<QDateTime>(stored),
             .wait = std::optional<BackupWait>(BackupWait::budget)});
  } else if (current && !(now < *current)) {
    publish({.pausedUntil = std::optional<QDateTime>(), .wait = std::optional<BackupWait>()});
  }
}

QCoro::Task<> BackupEngine::reconcilePresence() {
  if (!cycle_.presence) co_return;
  // The device ids go into the step and come back after it, so what it learned about them is kept
  // for the next cycle.
  cycle_.presence->setDeviceIds(deviceIds_);
  cycle_.presence->setDeviceIdProvider(deviceIdProvider_);
  auto reconciling = cycle_.presence->reconcilePresence();
  co_await reconciling;
  deviceIds_ = cycle_.presence->deviceIds();
}

QCoro::Task<> BackupEngine::runFingerprintPass(const QSet<QString>& planned) {
  if (planned.isEmpty()) co_return;
  QStringList ids = planned.values();
  // A QSet has no fixed order and prefingerprintItems stops at a limit, so sorting makes the same
  // set start with the same ids every time.
  ids.sort();
  auto fingerprinting = prefingerprintItems(std::move(ids));
  co_await fingerprinting;
}

// Runs the steps, turns their failure into state and always ends with running lowered. A failure
// of the steps is not rethrown to the caller; a failure of the closing work is. Without a bound
// account nothing is published and the result is 0.
QCoro::Task<int> BackupEngine::runCycle(bool force) {
  if (!account_) co_return 0;
  std::exception_ptr failure;
  int completed = 0;
  // The first read belongs to the cycle's start: a failure there leaves the state as it was.
  BackupSettings settings;
  if (cycle_.settings) {
    auto reading = cycle_.settings->read(account_);
    settings = co_await reading;
  }
  publish({.phase = BackupPhase::planning,
           .error = std::optional<QString>(),
           .running = true,
           .force = force});
  try {
    // completed goes in by reference, so a batch that was finished still counts when a later step,
    // such as the flush, throws.
    auto steps = runCycleSteps(force, settings, completed);
    co_await steps;
  } catch (...) {
    failure = std::current_exception();
  }
  std::exception_ptr finishing;
  try {
    // Handled before finishCycle because finalPhase reads the pause and the wait that the handling
    // publishes. The exceptions are kept in variables since C++ allows no co_await inside a
    // handler.
    if (failure) {
      auto handling = handleCycleFailure(failure);
      co_await handling;
    }
    auto finish = finishCycle(finalPhase());
    co_await finish;
  } catch (...) {
    finishing = std::current_exception();
  }
  // The closing work failed, so the counts stay as they were, but running must still drop or the
  // state would show a cycle that has ended.
  if (finishing) {
    publish({.phase = finalPhase(), .running = false});
    std::rethrow_exception(finishing);
  }
  co_return completed;
}

QCoro::Task<> BackupEngine::handleCycleFailure(std::exception_ptr failure) {
  const CycleFailureEffect effect = cycleFailureEffectOf(failure, clock_.now());
  // pauseUntil publishes the pause code as the error itself, and effect.error is empty in that
  // case, so the last line does not overwrite it.
  if (effect.pauseUntil) {
    auto pausing = pauseUntil(*effect.pauseUntil, effect.pauseCode);
    co_await pausing;
  }
  if (effect.notAllowed) publish({.notAllowed = true});
  if (effect.error) publish({.error = std::optional<QString>(effect.error)});
}

QCoro::Task<int> BackupEngine::runCycleSteps(bool force, BackupSettings settings, int& completed) {
  BackupSettingsStore* store = cycle_.settings;
  CatalogChangeUploader* uploader = cycle_.uploader;
  // A copy, because stopAndClear may reset account_ while these steps are suspended.
  const std::optional<QString> account = account_;
  // The captures of a coroutine lambda live in the lambda object, not in the coroutine's frame, so
  // readSettings must outlive every task it returns.
  auto readSettings = [store, account]() -> QCoro::Task<BackupSettings> {
    if (!store) co_return BackupSettings{};
    auto reading = store->read(account);
    co_return co_await reading;
  };

  auto syncing = syncPausedUntil();
  co_await syncing;

  if (uploader) {
    auto refreshing = uploader->refresh();
    const CatalogRefreshResult refreshed = co_await refreshing;
    // A changed generation means that this device's settings belong to a backup that is gone.
    // Backup is turned off in both branches, but markDeletedElsewhere is called only when the
    // deletion was not this device's own.
    if (refreshed.generationChanged && store && account) {
      auto asking = store->isSelfDelete();
      if (co_await asking) {
        // This device deleted the backup; a stop before it turned backup off is finished here,
        // or the next cycles would send the whole library again.
        auto clearing = store->setSelfDelete(false);
        co_await clearing;
        if (settings.enabled) {
          auto disabling = store->disable(*account);
          co_await disabling;
        }
      } else if (settings.enabled) {
        auto disabling = store->disable(*account);
        co_await disabling;
        auto marking = store->markDeletedElsewhere(*account);
        co_await marking;
      }
      // The settings passed in were read before the calls above; the steps below must decide on
      // the new values, above all on enabled.
      auto again = readSettings();
      settings = co_await again;
    }
    // Without any quota the cycle ends before it reads the listing or plans, so the queue stays as
    // it is.
    if (uploader->lastHead() && uploader->lastHead()->usage.quotaBytes <= 0) {
      publish({.phase = BackupPhase::stopped, .notAllowed = true});
      co_return 0;
    }
  }

  const library::LibraryIndexState listing =
      cycle_.listing ? cycle_.listing() : library::LibraryIndexState();
  if (listing.access() != library::MediaAccess::authorized &&
      listing.access() != library::MediaAccess::limited) {
    publish({.error = std::optional<QString>(u"no_media_access"_s)});
    co_return 0;
  }
  // A listing still arriving in pages would read as deletions to planning and preparation;
  // its last page asks for the next cycle.
  if (!listing.loaded()) co_return 0;

  auto planning = planQueue(settings);
  const QSet<QString> planned = co_await planning;

  // With backup off, planning, hashing, presence and the flush still run, but the gate, the batch
  // and the compaction are left out.
  if (!settings.enabled) {
    if (state().userPaused) publish({.userPaused = false});
    auto fingerprints = runFingerprintPass(planned);
    co_await fingerprints;
    auto marks = reconcilePresence();
    co_await marks;
    if (uploader) {
      auto flushing = uploader->flush();
      co_await flushing;
    }
    co_return 0;
  }

  const BackupNetwork network = cycle_.network ? cycle_.network() : readBackupNetwork();
  const BackupGate gate = backupGateFor(network, settings);
  // While a pause runs, its own wait must stay in place. Writing the gate's answer over it would
  // empty the wait on a good network and open the batch branch below.
  if (!isPausedLater()) publish({.wait = std::optional<BackupWait>(gate.wait)});
  bool userPaused = false;
  if (store) {
    auto asking = store->isBackupUserPaused();
    userPaused = co_await asking;
  }
  if (userPaused != state().userPaused) publish({.userPaused = userPaused});

  // Read back from the state, not from the gate, so that it also covers a pause that is still
  // running.
  const std::optional<BackupWait> wait = state().wait;
  const bool waitAllowsHashing =
      wait && *wait != BackupWait::location && *wait != BackupWait::lowBattery;
  // Hashing fills the time in which nothing may be sent. A wait for location or low battery
  // forbids it even when the user has paused too; the other waits allow it, and so does a user's
  // pause alone.
  if ((userPaused && !wait) || waitAllowsHashing) {
    auto fingerprints = runFingerprintPass(planned);
    co_await fingerprints;
  }

  if (!wait && !userPaused) {
    auto reading = activeBatchIds();
    const QSet<QString> batchIds = co_await reading;
    transfer_.keepBatches(batchIds);
    const BatchOptions options{force};
    // Ends after one batch, so completed is 0 or 1; a stop request or a pause set meanwhile
    // prevents the start.
    while (completed < 1 && !stopRequested_ && !isPausedLater()) {
      auto running = runNextBatch(settings, gate.holdVideos, options);
      if (!co_await running) break;
      ++completed;
    }
  }

  // Reached also when a wait or the user's pause kept the batch from running. An exception from
  // the batch skips all of this until a later cycle.
  auto marks = reconcilePresence();
  co_await marks;
  if (uploader) {
    auto flushing = uploader->flush();
    co_await flushing;
    auto compacting = uploader->compactIfDue();
    co_await compacting;
  }
  co_return completed;
}

}  // namespace vellora::backup
