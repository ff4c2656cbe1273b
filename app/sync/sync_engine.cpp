/*
 * Runs sync cycles one at a time and publishes their outcome as a status. start restores stored
 * state, attaches the adapters and binds the account; afterwards outbox changes, socket messages,
 * resume and the retry timer lead to requestSync. That starts a cycle or, while one runs, asks for
 * a rerun, and callers wait on a shared Waiters object. runCycle drives runGuarded, which runs
 * syncOnce and maps its exceptions to states and retries. Several coroutines copy alive_ before
 * suspending and test it before they touch members again, since the engine may be gone by then.
 */
#include "app/sync/sync_engine.h"

#include "app/core/async_gate.h"
#include "app/core/error_name.h"
#include "app/sync/cloud_exceptions.h"
#include "app/sync/settings_sync_adapter.h"
#include "app/sync/sync_engine_waiters.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <coroutine>

namespace vellora::sync {

namespace {

SettingsSyncAdapter* engineSettingsAdapter(const SyncEngineConfig& config) {
  for (const auto& adapter : config.adapters) {
    if (auto* settings = dynamic_cast<SettingsSyncAdapter*>(adapter.get())) return settings;
  }
  return nullptr;
}

// Text that is not a whole number, such as "12x", counts as missing, so callers have one fallback
// for both cases.
std::optional<qint64> engineMetaInteger(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  const qint64 value = text->toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

SyncEngine::SyncEngine(SyncEngineConfig config, database::SqlDatabase& db,
                       cloud::AccountService& account, cloud::AuthorizedCaller& caller,
                       kit::TimerScheduler& timers)
    : config_(std::move(config)),
      account_(account),
      caller_(caller),
      timers_(timers),
      systemClock_(timers.clock()),
      store_(db),
      outbox_(store_, systemClock_),
      clock_(systemClock_),
      clockPersistence_(clock_, store_),
      applier_(config_, clock_, store_, systemClock_) {
  // A plain pointer into config_, whose shared_ptr keeps the adapter alive. It is null when no
  // settings adapter is configured, and then no family channel is created.
  settingsAdapter_ = engineSettingsAdapter(config_);
  if (auto* settings = settingsAdapter_; settings && !settings->familyKeys().empty()) {
    // The id is read when the family asks for it, because deviceId_ is filled in only later, by
    // start.
    family_ = std::make_unique<SettingsFamilySync>(*settings, store_, caller_, clock_,
                                                   [this] { return deviceId_; });
  }
  SyncSocketCallbacks callbacks;
  callbacks.onHello = [this](const HelloMessage& hello) { onHello(hello); };
  callbacks.onChanged = [this](const ChangedMessage& changed) { onRemoteChanged(changed.seq); };
  callbacks.onMediaChanged = [this](qint64 seq) { onMediaChanged(seq); };
  callbacks.onConnectedChanged = [this](bool connected) { onRealtimeChanged(connected); };
  socket_ = std::make_unique<SyncSocket>(caller_, timers_, std::move(callbacks));
}

// The flag is shared with suspended coroutines, which hold their own copy of the pointer and can
// still read it after the engine is destroyed.
SyncEngine::~SyncEngine() {
  *alive_ = false;
  outbox_.close();
}

qint64 SyncEngine::nowMs() const {
  return systemClock_.now().toMSecsSinceEpoch();
}

void SyncEngine::emitStatus(const SyncStatus& next) {
  if (next == status_) return;
  status_ = next;
  statusStream_.publish(status_);
}

// The order matters: the tables must exist before any meta is read, and the node id and stored
// clock state must be in place before the adapters attach, because attaching can stamp changes
// that waited.
QCoro::Task<> SyncEngine::start() {
  if (started_) co_return;
  // Set before the first suspension, so a second call during startup returns at once.
  started_ = true;
  auto alive = alive_;
  auto ensuring = store_.ensureTablesOnce();
  co_await ensuring;
  auto reading = account_.deviceId();
  const QString id = co_await reading;
  if (!*alive) co_return;
  deviceId_ = id;
  clock_.setNodeId(id);
  auto restoring = restoreState();
  co_await restoring;
  auto noting = store_.setMeta(QStringLiteral("hlc_device"), deviceId_);
  co_await noting;
  auto purging = purgeParked();
  co_await purging;
  applier_.markParkedDirty();
  for (const auto& adapter : config_.adapters) {
    auto attaching = adapter->attach({&clock_, &outbox_, &store_});
    co_await attaching;
  }
  if (!*alive) co_return;
  outboxListening_ = outbox_.changes().listen([this](std::monostate) { onOutboxChanged(); });
  userListening_ =
      account_.userChanges().listen([this](const std::optional<cloud::AccountUser>& user) {
        auto binding = bindAccount(user);
        Q_UNUSED(binding);
      });
  // Binds the session that already exists; the listener above handles user changes. start finishes
  // once this binding does.
  auto binding = bindAccount(sessionUser());
  co_await binding;
}

std::optional<cloud::AccountUser> SyncEngine::sessionUser() const {
  const std::optional<cloud::AuthSession>& session = account_.currentSession();
  if (!session) return std::nullopt;
  return session->user;
}

// A missing or unreadable cursor becomes 0, while a missing last sync time leaves that part of the
// status as it was.
QCoro::Task<> SyncEngine::restoreState() {
  auto readCursor = store_.getMeta(QStringLiteral("cursor"));
  cursor_ = engineMetaInteger(co_await readCursor).value_or(0);
  auto readLast = store_.getMeta(kHlcLastKey.toString());
  const auto hlcLast = co_await readLast;
  auto readOffset = store_.getMeta(kHlcOffsetKey.toString());
  const auto hlcOffset = co_await readOffset;
  clockPersistence_.restoreState(hlcLast, hlcOffset);
  auto readSyncAt = store_.getMeta(QStringLiteral("last_sync_at"));
  const auto lastSyncMs = engineMetaInteger(co_await readSyncAt);
  auto counting = store_.outboxCount();
  const qint64 pending = co_await counting;
  SyncStatusChange change;
  change.pending = pending;
  if (lastSyncMs) change.lastSyncAt = QDateTime::fromMSecsSinceEpoch(*lastSyncMs);
  emitStatus(status_.copyWith(change));
}

// Changes arriving close together share one sync, as a new debounce timer takes the place of the
// previous one. The pending count is refreshed even when signed out or blocked, so the status
// still shows unsent changes.
void SyncEngine::onOutboxChanged() {
  if (started_ && signedIn() && !isAccountSwitchBlocked()) {
    debounceTimer_ = timers_.singleShot(kDebounceMs, [this] {
      auto task = requestSync();
      Q_UNUSED(task);
    });
  }
  auto refreshing = refreshPending();
  Q_UNUSED(refreshing);
}

// Failures end here because onOutboxChanged drops the task and nobody would receive them.
QCoro::Task<> SyncEngine::refreshPending() {
  auto alive = alive_;
  try {
    auto counting = store_.outboxCount();
    const qint64 pending = co_await counting;
    if (*alive) emitStatus(status_.copyWith({.pending = pending}));
  } catch (...) {
    // The count shows again after the next change or cycle.
  }
}

// Returns when a cycle that covers the request has ended, or at once when syncing is not possible
// now. A failed cycle also releases its callers; the outcome is in the status, not in an
// exception.
QCoro::Task<> SyncEngine::requestSync() {
  if (!started_ || !signedIn() || status_.state == SyncState::needsUpdate) co_return;
  if (clearFailed_ && !suspended_) {
    // The wipe is tried again through a forced binding.
    auto binding = bindAccount(sessionUser(), true);
    co_await binding;
    co_return;
  }
  if (isAccountSwitchBlocked()) co_return;
  if (!running_) {
    nextWaiters_ = std::make_shared<Waiters>();
    // startCycle moves nextWaiters_ out, so this copy is taken first to have something to wait on.
    auto waiters = nextWaiters_;
    startCycle();
    auto waiting = awaitSyncWaiters(waiters);
    co_await waiting;
    co_return;
  }
  // The running cycle may already have passed the step that would pick up this change, so the
  // caller waits for the next one. Three requests during one cycle share one Waiters object and
  // cause one rerun.
  rerun_ = true;
  if (!nextWaiters_) nextWaiters_ = std::make_shared<Waiters>();
  auto waiting = awaitSyncWaiters(nextWaiters_);
  co_await waiting;
}

void SyncEngine::startCycle() {
  // Set before runCycle is called, so that a request made while the cycle runs its first steps
  // becomes a rerun and not a second cycle.
  running_ = true;
  auto served = std::exchange(nextWaiters_, nullptr);
  if (!served) served = std::make_shared<Waiters>();
  runningWaiters_ = served;
  auto cycle = runCycle(std::move(served));
  Q_UNUSED(cycle);
}

QCoro::Task<> SyncEngine::runCycle(std::shared_ptr<Waiters> served) {
  auto alive = alive_;
  auto guarded = runGuarded();
  co_await guarded;
  // Comes before the alive_ test: served belongs to this coroutine, so the callers are released
  // even if the engine was destroyed during the cycle.
  if (served) served->fulfil();
  if (!*alive) co_return;
  running_ = false;
  runningWaiters_.reset();
  if (!rerun_) co_return;
  rerun_ = false;
  if (started_ && signedIn() && !isAccountSwitchBlocked()) {
    // The rerun starts from the event loop instead of nesting inside this coroutine. running_ is
    // already false, so another request can start a cycle first; the rerun is then handed to that
    // cycle.
    QTimer::singleShot(0, [this, alive] {
      if (!*alive) return;
      if (running_) {
        rerun_ = true;
      } else {
        startCycle();
      }
    });
    co_return;
  }
  // No further cycle will start from here, for example after a sign-out, so callers waiting for
  // the rerun are released instead of hanging.
  if (auto waiters = std::exchange(nextWaiters_, nullptr)) waiters->fulfil();
}

// Ends in exactly one outcome per cycle: idle, signed out, offline, error or update needed. The
// failure is kept in an exception_ptr because C++ does not allow co_await inside a catch block.
QCoro::Task<> SyncEngine::runGuarded() {
  auto alive = alive_;
  retryTimer_.cancel();
  cycleError_.reset();
  emitStatus(status_.copyWith({.state = SyncState::syncing, .clearError = true}));
  std::exception_ptr failure;
  try {
    auto cycle = syncOnce();
    co_await cycle;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  if (!failure) {
    const QDateTime now = systemClock_.now();
    // Saving the sync time is part of the cycle: if the store fails here, the cycle is treated as
    // failed and goes through the handlers below.
    try {
      auto noting =
          store_.setMeta(QStringLiteral("last_sync_at"), QString::number(now.toMSecsSinceEpoch()));
      co_await noting;
      auto counting = store_.outboxCount();
      const qint64 pending = co_await counting;
      if (!*alive) co_return;
      backoffMs_ = 0;
      SyncStatusChange change{.state = SyncState::idle, .lastSyncAt = now, .pending = pending};
      // A cycle can run to its end and still leave an error in cycleError_; the state is then idle
      // with that error shown.
      if (cycleError_) {
        change.error = cycleError_;
      } else {
        change.clearError = true;
      }
      emitStatus(status_.copyWith(change));
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
  }
  bool needsUpdate = false;
  try {
    std::rethrow_exception(failure);
  } catch (const SyncSignedOutException&) {
    emitStatus(status_.copyWith({.state = SyncState::signedOut, .realtime = false}));
  } catch (const SyncSessionLostException& lost) {
    emitStatus(status_.copyWith({.state = SyncState::signedOut,
                                 .realtime = false,
                                 .error = SyncError{"session_lost", lost.reason()}}));
  } catch (const SyncNetworkException& network) {
    emitStatus(status_.copyWith(
        {.state = SyncState::offline, .error = SyncError{"network", network.reason()}}));
    scheduleRetry();
  } catch (const SyncApiException& api) {
    emitStatus(status_.copyWith(
        {.state = SyncState::error, .error = SyncError{"api", api.message(), api.status()}}));
    // Too many requests and server errors can pass with time, so they are retried. After a 400,
    // for instance, the error stays until something else requests a sync.
    if (api.status() == 429 || api.status() >= 500) scheduleRetry(api.retryAfter());
  } catch (const SyncSchemaException&) {
    // Only noted here, since counting the outbox needs co_await. No retry is scheduled, and
    // requestSync refuses to run in the needsUpdate state.
    needsUpdate = true;
  } catch (const std::exception& other) {
    emitStatus(status_.copyWith(
        {.state = SyncState::error, .error = SyncError{"internal", core::errorTypeName(other)}}));
    scheduleRetry();
  } catch (...) {
    emitStatus(status_.copyWith(
        {.state = SyncState::error, .error = SyncError{"internal", QStringLiteral("Error")}}));
    scheduleRetry();
  }
  if (!needsUpdate) co_return;
  qint64 pending = status_.pending;
  try {
    auto counting = store_.outboxCount();
    pending = co_await counting;
  } catch (...) {
    // The pending count stays as it was.
  }
  if (!*alive) co_return;
  emitStatus(
      status_.copyWith({.state = SyncState::needsUpdate, .pending = pending, .clearError = true}));
}

// Without a server hint the delay starts at kRetryBaseMs and doubles with each failure up to
// kRetryCapMs, until a successful cycle resets it to 0. A hint replaces the delay, and a later
// failure without one doubles from there.
void SyncEngine::scheduleRetry(std::optional<std::chrono::seconds> retryAfter) {
  if (!started_ || isAccountSwitchBlocked()) return;
  if (retryAfter) {
    const qint64 seconds = retryAfter->count();
    const qint64 capSeconds = kRetryAfterMaxMs / 1000;
    // Clamped in seconds before multiplying, so a huge hint cannot overflow; a negative one
    // becomes 0 and is then raised to kRetryAfterMinMs.
    backoffMs_ = std::clamp(seconds, qint64{0}, capSeconds) * 1000;
    backoffMs_ = std::clamp(backoffMs_, kRetryAfterMinMs, kRetryAfterMaxMs);
  } else {
    backoffMs_ = backoffMs_ == 0 ? kRetryBaseMs : std::min(backoffMs_ * 2, kRetryCapMs);
  }
  retryTimer_ = timers_.singleShot(backoffMs_, [this] {
    retryTimer_.cancel();
    auto task = requestSync();
    Q_UNUSED(task);
  });
}

// The steps run strictly in turn, and an exception ends the cycle, leaving the rest to the next
// one. Settings are adopted after the pull and the family round, so values from other devices can
// arrive before unstamped local ones are decided.
QCoro::Task<> SyncEngine::syncOnce() {
  auto firstSync = adoptOnFirstSync();
  co_await firstSync;
  auto pushing = push();
  co_await pushing;
  auto pulling = pull();
  co_await pulling;
  auto family = runFamilyRound();
  co_await family;
  auto adopting = adoptSettings();
  co_await adopting;
  if (!lastPurgeMs_ || nowMs() - *lastPurgeMs_ >= kParkedPurgeIntervalMs) {
    auto purging = purgeParked();
    co_await purging;
  }
}

// A round is due when settings are marked dirty, when none has run yet, or when the interval has
// passed; other cycles skip it.
QCoro::Task<> SyncEngine::runFamilyRound() {
  if (!family_ || familyDisabled_) co_return;
  const qint64 now = nowMs();
  const bool due =
      settingsDirty_ || !lastFamilyRoundMs_ || now - *lastFamilyRoundMs_ >= kFamilyRoundIntervalMs;
  if (!due) co_return;
  // Noted before the round, so a failed one also counts for the interval. settingsDirty_ is
  // cleared only after success, so a round it asked for stays due.
  lastFamilyRoundMs_ = now;
  try {
    auto round = family_->sync();
    co_await round;
    settingsDirty_ = false;
  } catch (const SyncApiException& api) {
    // 403 and 404 switch the family off for this engine while the rest of the cycle goes on. Other
    // statuses are rethrown and make the whole cycle fail in runGuarded.
    if (api.status() != 403 && api.status() != 404) throw;
    familyDisabled_ = true;
  } catch (const SyncNetworkException&) {
    // The next cycle tries the family again.
  }
}

QCoro::Task<> SyncEngine::purgeParked() {
  const qint64 now = nowMs();
  // Set before the purge, so a failing store is not asked again in every cycle but after the full
  // interval.
  lastPurgeMs_ = now;
  try {
    auto purging = store_.purgeParkedBefore(now - kParkedMaxAgeMs);
    co_await purging;
  } catch (...) {
    // Old parked rows only cost space; the next purge tries again.
  }
}

QCoro::Task<> SyncEngine::resume() {
  if (!started_ || !signedIn()) co_return;
  if (!isAccountSwitchBlocked()) {
    socket_->reconnectNow();
    // Makes the family round due in the coming cycle, whatever the interval says.
    settingsDirty_ = true;
  }
  auto requesting = requestSync();
  co_await requesting;
}

// A newer server schema stops syncing before anything is requested, because requestSync returns
// early in needsUpdate. Otherwise a cycle is needed only if the server is ahead of cursor_.
void SyncEngine::onHello(const HelloMessage& hello) {
  if (hello.maxSchemaVersion > kSyncSchemaVersion) {
    emitStatus(status_.copyWith({.state = SyncState::needsUpdate}));
    return;
  }
  if (cursor_ < hello.seq) {
    auto task = requestSync();
    Q_UNUSED(task);
  }
}

void SyncEngine::onRemoteChanged(qint64 seq) {
  // With the cursor at 40, a message for 40 or less brings nothing new, while 41 requests a sync.
  if (cursor_ >= seq) return;
  auto task = requestSync();
  Q_UNUSED(task);
}

void SyncEngine::onMediaChanged(qint64 seq) {
  mediaStream_.publish(seq);
}

// Changes only the realtime flag; catching up after a reconnect is left to onHello, which compares
// the sequence numbers.
void SyncEngine::onRealtimeChanged(bool connected) {
  emitStatus(status_.copyWith({.realtime = connected}));
}

}  // namespace vellora::sync
