#pragma once

// The callers waiting for one cycle or one binding of the sync engine: they resume on the
// event loop once it ends. UI thread only.

#include "app/core/async_gate.h"
#include "app/sync/sync_engine.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace vellora::sync {

struct SyncEngine::Waiters {
  bool done = false;
  std::vector<std::coroutine_handle<>> handles;

  void fulfil() {
    done = true;
    for (auto handle : std::exchange(handles, {})) core::detail::resumeLater(handle);
  }
};

// Completes once `waiters` is fulfilled (at once when it already is).
inline QCoro::Task<> awaitSyncWaiters(std::shared_ptr<SyncEngine::Waiters> waiters) {
  if (waiters->done) co_return;
  core::detail::ParkAwaiter<std::vector<std::coroutine_handle<>>> park{&waiters->handles};
  co_await std::move(park);
}

}  // namespace vellora::sync
