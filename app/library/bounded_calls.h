#pragma once

#include "app/core/async_gate.h"
#include "app/core/worker.h"
#include "app/kit/base/timer_scheduler.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vellora::library {

namespace detail {

// One call out: answered, or overdue once its bound passed without an answer. Everyone who
// waits for it is woken by whichever comes first.
template <typename T>
struct BoundedCall {
  std::optional<T> value;
  std::exception_ptr error;
  bool answered = false;
  bool overdue = false;
  std::vector<std::coroutine_handle<>> waiters;
  kit::Timer deadline;

  bool settled() const { return answered || overdue; }
  void wake() {
    for (std::coroutine_handle<> waiter : std::exchange(waiters, {})) {
      core::detail::resumeLater(waiter);
    }
  }
};

template <typename T>
struct BoundedCallAwaiter {
  std::shared_ptr<BoundedCall<T>> call;
  bool await_ready() const noexcept { return call->settled(); }
  void await_suspend(std::coroutine_handle<> handle) { call->waiters.push_back(handle); }
  void await_resume() const noexcept {}
};

// Awaits the call to its end, long after its callers may have stopped waiting.
template <typename T>
QCoro::Task<> finishBounded(QCoro::Task<T> task, std::shared_ptr<BoundedCall<T>> call,
                            std::shared_ptr<QHash<QString, std::shared_ptr<void>>> out,
                            QString key) {
  try {
    call->value.emplace(co_await std::move(task));
  } catch (...) {
    call->error = std::current_exception();
  }
  if (out->value(key) == call) out->remove(key);
  call->answered = true;
  call->deadline.cancel();
  call->wake();
}

// `job` on a thread of its own; its answer (or exception) comes back on the awaiting thread.
template <typename F, typename T = std::invoke_result_t<F>>
QCoro::Task<T> onOwnThread(F job) {
  core::detail::OffThreadAwaiter<T, F> awaiter{
      std::move(job), [](std::function<void()> work) { std::thread(std::move(work)).detach(); }};
  co_return co_await std::move(awaiter);
}

}  // namespace detail

// Calls that may hang on a file system that stops answering (a network mount whose server
// went away, a disk that does not spin up), awaited for at most a bound of real time: past
// it the callers get none and go on, while the call itself runs to its end unheard.
//
// Calls are keyed: a caller whose key has a call out waits for that call's answer instead of
// making another, and gets none at once when that call is already overdue. A hung mount thus
// holds one call per key, not one more at every check. UI thread only; the object must
// outlive the calls' callers (not the calls).
class BoundedCalls {
 public:
  explicit BoundedCalls(qint64 boundMs) : boundMs_(boundMs) {}
  BoundedCalls(const BoundedCalls&) = delete;
  BoundedCalls& operator=(const BoundedCalls&) = delete;

  qint64 boundMs() const { return boundMs_; }
  bool isOut(const QString& key) const { return out_->contains(key); }

  // The answer of `start()` (a QCoro::Task), or of the call under `key` already out; none
  // when it did not come within the bound. Its exceptions reach every caller. T must be
  // copyable: every caller gets its own copy.
  template <typename F, typename T = typename std::invoke_result_t<F>::value_type>
  QCoro::Task<std::optional<T>> run(QString key, F start) {
    std::shared_ptr<detail::BoundedCall<T>> call;
    if (const auto held = out_->constFind(key); held != out_->constEnd()) {
      call = std::static_pointer_cast<detail::BoundedCall<T>>(*held);
    } else {
      call = std::make_shared<detail::BoundedCall<T>>();
      out_->insert(key, call);
      call->deadline = timers_.singleShot(boundMs_, [weak = std::weak_ptr(call)] {
        const auto live = weak.lock();
        if (!live || live->answered) return;
        live->overdue = true;
        live->wake();
      });
      auto task = start();
      auto finishing = detail::finishBounded<T>(std::move(task), call, out_, key);
      (void)finishing;  // runs on after its callers stop waiting
    }
    detail::BoundedCallAwaiter<T> settled{call};
    co_await std::move(settled);
    if (!call->answered) co_return std::nullopt;
    if (call->error) std::rethrow_exception(call->error);
    std::optional<T> answer = call->value;
    co_return answer;
  }

  // `job` run on a thread of its own, so that a system call that never returns holds that
  // thread and no pool's; bounded as above.
  template <typename F, typename T = std::invoke_result_t<F>>
  QCoro::Task<std::optional<T>> runOnThread(QString key, F job) {
    auto answer = run(std::move(key), [job = std::move(job)]() mutable {
      return detail::onOwnThread(std::move(job));
    });
    co_return co_await std::move(answer);
  }

 private:
  qint64 boundMs_;
  kit::QtTimerScheduler timers_;
  // Key → the detail::BoundedCall<T> out under it.
  std::shared_ptr<QHash<QString, std::shared_ptr<void>>> out_ =
      std::make_shared<QHash<QString, std::shared_ptr<void>>>();
};

}  // namespace vellora::library
