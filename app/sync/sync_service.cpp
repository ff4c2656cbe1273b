/*
 * Restores the session and then starts the engine, turning any failure into one log line. The
 * first caller does the work, while later ones wait on a shared record or return at once when it
 * is done. A failed start counts as done as well and is not tried again by startSyncOnce().
 */
#include "app/sync/sync_service.h"

#include "app/core/async_gate.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/sync/cloud_exceptions.h"

#include <coroutine>
#include <utility>
#include <vector>

namespace vellora::sync {

// Shared by pointer so that it stays alive for a suspended caller, whose wait refers to the list
// inside it.
struct SyncService::Once {
  bool done = false;
  std::vector<std::coroutine_handle<>> waiters;
};

namespace {

// Cloud failures have a text form without secrets; of anything else only the type is named.
QString syncStartFailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const CloudException& cloud) {
    return cloud.text();
  } catch (...) {
    return core::errorTypeName(failure);
  }
}

}  // namespace

QCoro::Task<> SyncService::startSyncOnce() {
  core::assertUiThread("SyncService::startSyncOnce");
  if (std::shared_ptr<Once> once = once_) {
    if (once->done) co_return;
    core::detail::ParkAwaiter<std::vector<std::coroutine_handle<>>> park{&once->waiters};
    co_await std::move(park);
    co_return;
  }
  auto once = std::make_shared<Once>();
  // Stored before the first wait: a second call arriving while start() is suspended finds it and
  // does not start the engine twice.
  once_ = once;
  auto starting = start();
  co_await starting;
  // Set before the waiters are resumed, so a call made from one of them returns at once. start()
  // catches its failures, which is why this line is reached after a failed start too.
  once->done = true;
  for (auto waiter : std::exchange(once->waiters, {})) core::detail::resumeLater(waiter);
}

QCoro::Task<> SyncService::start() {
  std::exception_ptr failure;
  try {
    auto restoring = account_.restore();
    co_await restoring;
    auto starting = engine_.start();
    co_await starting;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    core::logLine(u"sync", QStringLiteral("falha ao começar: ") + syncStartFailureText(failure));
  }
}

void SyncService::syncNowIfStarted() {
  if (!engine_.started()) return;
  auto resuming = engine_.resume();
  // Dropping the task does not stop it: a QCoro coroutine runs as soon as it is called and goes on
  // by itself.
  Q_UNUSED(resuming);
}

}  // namespace vellora::sync
