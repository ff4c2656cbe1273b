/*
 * Ties the backup's parts to the signed-in account and decides when cycles run. start() subscribes
 * to the account, media, listing and settings streams, then binds the current account; later
 * account values pass through the same locked switch, which unbinds the old account before binding
 * the new one. Every trigger ends in runCycles(), whose loop repeats engine cycles until one
 * completes nothing, then armWake() picks a timer from the engine's wait state. Callbacks hold a
 * shared alive flag, because they can fire after the coordinator is gone.
 */
#include "app/backup/coordinator/backup_coordinator.h"

#include "app/backup/albums/album_change_tracker.h"
#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/engine/backup_engine.h"
#include "app/backup/presence/hidden_mark_sync.h"
#include "app/backup/settings/backup_settings_store.h"
#include "app/backup/transfer/object_transfer_client.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"

using namespace Qt::StringLiterals;

namespace vellora::backup {

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

namespace {

// The text can only be reached by rethrowing, so `failure` must not be null; anything that is not
// a std::exception gives an empty string.
QString coordinatorFailureDetail(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  } catch (...) {
  }
  return {};
}

}  // namespace

BackupCoordinator::BackupCoordinator(BackupCoordinatorParts parts, BackupCoordinatorSources sources)
    : parts_(parts), sources_(std::move(sources)) {}

BackupCoordinator::~BackupCoordinator() {
  *alive_ = false;
}

core::SharedRun<> BackupCoordinator::startBackupOnce() {
  core::assertUiThread("BackupCoordinator::startBackupOnce");
  // The handle is kept after the run ends, so later calls get the same finished run and the
  // subscriptions are made once.
  if (!startHandle_.valid()) {
    startHandle_ = core::SharedRun<>::launch([this]() -> QCoro::Task<core::RunDone> {
      auto starting = start();
      co_await starting;
      co_return core::RunDone{};
    });
  }
  return startHandle_;
}

QCoro::Task<> BackupCoordinator::start() {
  std::exception_ptr failure;
  try {
    const std::shared_ptr<bool> alive = alive_;
    // Listening starts before the current account is read below, so a change that arrives during
    // the first bind is not missed; it waits for the switch lock.
    subscriptions_.push_back(
        sources_.accounts.listen([this, alive](const std::optional<QString>& id) {
          if (!*alive) return;
          auto switching = switchAccount(id);
          Q_UNUSED(switching);
        }));
    // A media change asks for cycles at once, while a listing change goes through the debounce
    // timer.
    subscriptions_.push_back(sources_.mediaChanges.listen([this, alive](qint64) {
      if (*alive && account_) requestCycles();
    }));
    subscriptions_.push_back(
        sources_.listing.listen([this, alive](const library::LibraryIndexState&) {
          if (*alive && account_) onLibraryChanged();
        }));
    for (core::Subscription& subscription :
         parts_.hidden.listen(sources_.hiddenKeys, parts_.uploader.snapshotStream())) {
      subscriptions_.push_back(std::move(subscription));
    }
    subscriptions_.push_back(parts_.settings.settings().listen([this,
                                                                alive](const BackupSettings&) {
      if (!*alive || !account_) return;
      // The lambda captures nothing and takes its values as parameters: a coroutine copies its
      // parameters into its frame, but captures live in the closure, which is gone after this
      // statement.
      auto following = [](BackupCoordinator* self, std::shared_ptr<bool> alive) -> QCoro::Task<> {
        auto updating = self->updateBackground();
        co_await updating;
        // Checked again because the account can be unbound, or the coordinator destroyed, during
        // the await.
        if (*alive && self->account_) self->requestCycles();
      }(this, alive);
      Q_UNUSED(following);
    }));
    parts_.engine.setDeviceIdProvider([this, alive]() -> QCoro::Task<std::optional<QSet<QString>>> {
      if (!*alive) co_return std::nullopt;
      auto listing = listBackupDevices();
      co_return co_await listing;
    });
    std::optional<QString> current;
    if (sources_.currentAccount) current = sources_.currentAccount();
    auto switching = switchAccount(current);
    co_await switching;
  } catch (...) {
    // Logged below and not rethrown, so those waiting on startBackupOnce() see a finished run even
    // when the start failed.
    failure = std::current_exception();
  }
  if (failure) {
    core::logLine(u"backup", u"falha ao começar: "_s + core::errorTypeName(failure) + u"\n"_s +
                                 coordinatorFailureDetail(failure));
  }
}

// A missing source and a failed listing both answer nullopt, so neither stops bindAccount().
QCoro::Task<std::optional<QSet<QString>>> BackupCoordinator::listBackupDevices() {
  if (!sources_.listDevices) co_return std::nullopt;
  try {
    auto listing = backup::listBackupDevices(sources_.listDevices);
    std::optional<QSet<QString>> ids = co_await listing;
    co_return ids;
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<> BackupCoordinator::switchAccount(std::optional<QString> accountId) {
  // One switch at a time: a user value that arrives during a switch is compared with the
  // account that switch left bound.
  auto locking = switching_.lock();
  // Held until the coroutine ends, so it covers every await of the unbinding and the binding.
  core::AsyncMutex::Lock held = co_await locking;
  auto switching = switchAccountLocked(std::move(accountId));
  co_await switching;
}

// From A to B this unbinds A, then binds B; from A to none it only unbinds; from A to A it does
// nothing.
QCoro::Task<> BackupCoordinator::switchAccountLocked(std::optional<QString> accountId) {
  if (accountId == account_) co_return;
  if (account_) {
    auto unbinding = unbindAccount();
    co_await unbinding;
  }
  if (!accountId) co_return;
  // Set before binding because updateBackground() and cycleLoop(), both reached from
  // bindAccount(), do nothing useful without an account.
  account_ = accountId;
  std::exception_ptr failure;
  try {
    auto binding = bindAccount(*accountId);
    co_await binding;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::logLine(u"backup", u"falha ao ligar a conta: "_s + core::errorTypeName(failure));
  }
}

QCoro::Task<> BackupCoordinator::unbindAccount() {
  retry_.cancel();
  debounce_.cancel();
  auto stopping = parts_.engine.stopAndClear();
  co_await stopping;
  auto albums = parts_.albums.unbind();
  co_await albums;
  auto catalog = parts_.uploader.unbind();
  co_await catalog;
  parts_.hidden.unbind();
  auto settings = parts_.settings.reset();
  co_await settings;
  if (sources_.clearCloudCache) {
    auto clearing = sources_.clearCloudCache();
    co_await clearing;
  }
  parts_.transfers.reset();
  parts_.background.cancel();
  // Cleared after all the awaited steps: if one of them throws, the account still counts as bound
  // and the next switch to a different id unbinds again.
  account_.reset();
}

// Cycles are requested last, once the catalog is bound and the engine has its account and device
// ids.
QCoro::Task<> BackupCoordinator::bindAccount(QString accountId) {
  auto catalog = parts_.uploader.bind(accountId);
  co_await catalog;
  parts_.engine.bindAccount(accountId);
  parts_.albums.bind(accountId);
  auto listing = listBackupDevices();
  parts_.engine.setDeviceIds(co_await listing);
  // The hidden keys as they are now are in step with the account from here on.
  auto hidden = parts_.hidden.bind(accountId);
  co_await hidden;
  auto updating = updateBackground();
  co_await updating;
  requestCycles();
}

QCoro::Task<> BackupCoordinator::updateBackground() {
  std::exception_ptr failure;
  try {
    const std::optional<QString> account = account_;
    auto reading = parts_.settings.read(account);
    const BackupSettings settings = co_await reading;
    const BackupEngineState& state = parts_.engine.state();
    // Reads account_ anew, not the copy made before the await, since it may have been unbound
    // meanwhile. When nothing is paused, pausedUntil is empty and schedule() merely cancels.
    if (account_ && settings.enabled && !state.notAllowed) {
      parts_.background.schedule(state.pausedUntil);
    } else {
      parts_.background.cancel();
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::logLine(u"backup", u"o segundo plano não mudou: "_s + core::errorTypeName(failure));
  }
}

void BackupCoordinator::requestCycles() {
  auto handle = runCycles();
  Q_UNUSED(handle);
}

void BackupCoordinator::onLibraryChanged() {
  const std::shared_ptr<bool> alive = alive_;
  // Each change replaces the timer, so a burst of listing updates leads to one request,
  // kLibraryDebounceMs after the last.
  debounce_ = parts_.timers.singleShot(kLibraryDebounceMs, [this, alive] {
    if (!*alive) return;
    debounce_ = kit::Timer();
    requestCycles();
  });
}

// A plain call during a running loop joins it and gets its handle. With `force` or `restart` a new
// run is launched that first waits for the running one; only `force` is passed on to the engine.
core::SharedRun<> BackupCoordinator::runCycles(bool force, bool restart) {
  core::assertUiThread("BackupCoordinator::runCycles");
  const std::shared_ptr<bool> alive = alive_;
  const bool running = cyclesHandle_.valid() && !cyclesHandle_.done();
  if (running && !force && !restart) return cyclesHandle_;
  const core::SharedRun<> before = running ? cyclesHandle_ : core::SharedRun<>();
  core::SharedRun<> next =
      core::SharedRun<>::launch([this, alive, force, before]() -> QCoro::Task<core::RunDone> {
        if (before.valid()) {
          try {
            auto waiting = before.wait();
            co_await waiting;
          } catch (...) {
            // The earlier loop's failure was its own callers' to see.
          }
        }
        // The wait above may have outlasted the coordinator, so the flag is read before any member
        // is used.
        if (*alive) {
          auto looping = cycleLoop(force);
          co_await looping;
        }
        if (*alive) cyclesHandle_ = core::SharedRun<>();
        co_return core::RunDone{};
      });
  // A loop that ended at once (nothing bound) is no running loop.
  cyclesHandle_ = next.done() ? core::SharedRun<>() : next;
  return next;
}

// Cycles that complete 4, 2 and 0 items make three rounds, the last of which ends the loop. A
// failure ends it too, without a further try here. `force` applies to every round.
QCoro::Task<> BackupCoordinator::cycleLoop(bool force) {
  if (!account_) co_return;
  retry_.cancel();
  const std::shared_ptr<bool> alive = alive_;
  while (*alive && account_) {
    std::exception_ptr failure;
    int completed = 0;
    try {
      auto cycle = parts_.engine.runSharedCycle(force);
      auto waiting = cycle.wait();
      completed = co_await waiting;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      core::logLine(u"backup", u"o ciclo falhou: "_s + core::errorTypeName(failure));
      break;
    }
    if (completed == 0) break;
  }
  // Reached after a failed cycle as well, so a wait state the engine reports still gets its timer.
  if (*alive) armWake();
}

// Drops the earlier retry first, so an engine with nothing to wait for leaves no retry armed.
void BackupCoordinator::armWake() {
  retry_.cancel();
  const BackupEngineState state = parts_.engine.state();
  if (!state.wait) return;
  const std::shared_ptr<bool> alive = alive_;
  auto retry = [this, alive] {
    if (!*alive) return;
    retry_ = kit::Timer();
    requestCycles();
  };
  // These two waits skip the fixed retry. For a rate limit ending in 60000 ms, `retry_` fires
  // after 60000 ms and the background timer, if backup is enabled and allowed, after 65000 ms. A
  // budget wait sets no `retry_` and relies on the background timer alone.
  if (*state.wait == BackupWait::budget || *state.wait == BackupWait::rateLimited) {
    auto updating = updateBackground();
    Q_UNUSED(updating);
    if (*state.wait == BackupWait::rateLimited && state.pausedUntil) {
      const qint64 aheadMs = parts_.timers.clock().now().msecsTo(*state.pausedUntil);
      if (aheadMs > 0) retry_ = parts_.timers.singleShot(aheadMs, retry);
    }
    return;
  }
  // Any other wait is simply tried again after a fixed delay.
  retry_ = parts_.timers.singleShot(kWaitRetryMs, retry);
}

}  // namespace vellora::backup
