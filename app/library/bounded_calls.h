#pragma once

#include "app/core/async_gate.h"
#include "app/core/worker.h"
#include "app/kit/base/timer_scheduler.h"

#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace vellora::library {

namespace detail {

// One bounded call: settled by its answer or by the deadline, whichever comes first.
template <typename T>
struct BoundedRace {
  std::optional<T> value;
  std::exception_ptr error;
  bool settled = false;
  std::coroutine_handle<> waiter;
  kit::Timer deadline;

  void settle() {
    settled = true;
    deadline.cancel();
    if (waiter) core::detail::resumeLater(std::exchange(waiter, {}));
  }
};

template <typename T>
struct BoundedRaceAwaiter {
  std::shared_ptr<BoundedRace<T>> race;
  bool await_ready() const noexcept { return race->settled; }
  void await_suspend(std::coroutine_handle<> handle) { race->waiter = handle; }
  void await_resume() const noexcept {}
};

// Awaits the call to its end, long after its caller may have stopped waiting.
template <typename T>
QCoro::Task<> finishBounded(QCoro::Task<T> call, std::shared_ptr<BoundedRace<T>> race,
                            std::shared_ptr<QSet<QString>> out, QString key) {
  std::optional<T> value;
  std::exception_ptr error;
  try {
    value.emplace(co_await std::move(call));
  } catch (...) {
    error = std::current_exception();
  }
  out->remove(key);
  if (race->settled) co_return;  // too late: the caller went on without it
  race->value = std::move(value);
  race->error = error;
  race->settle();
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
// it the caller gets none and goes on, while the call itself runs to its end unheard.
//
// While a call under a key is still out, another one under the same key is not made: its
// caller gets none at once. A hung mount thus holds one call per key, not one more at every
// check. UI thread only; the object must outlive the calls' callers (not the calls).
class BoundedCalls {
 public:
  explicit BoundedCalls(qint64 boundMs) : boundMs_(boundMs) {}
  BoundedCalls(const BoundedCalls&) = delete;
  BoundedCalls& operator=(const BoundedCalls&) = delete;

  qint64 boundMs() const { return boundMs_; }
  bool isOut(const QString& key) const { return out_->contains(key); }

  // The answer of `start()` (a QCoro::Task), or none when it did not come within the bound
  // or a call under `key` is still out. Its exceptions reach the caller.
  template <typename F, typename T = typename std::invoke_result_t<F>::value_type>
  QCoro::Task<std::optional<T>> run(QString key, F start) {
    if (out_->contains(key)) co_return std::nullopt;
    out_->insert(key);
    auto race = std::make_shared<detail::BoundedRace<T>>();
    race->deadline = timers_.singleShot(boundMs_, [weak = std::weak_ptr(race)] {
      if (const auto live = weak.lock(); live && !live->settled) live->settle();
    });
    auto call = start();
    auto finishing = detail::finishBounded<T>(std::move(call), race, out_, key);
    (void)finishing;  // runs on after this caller stops waiting
    detail::BoundedRaceAwaiter<T> settled{race};
    co_await std::move(settled);
    if (race->error) std::rethrow_exception(race->error);
    std::optional<T> answer = std::move(race->value);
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
  std::shared_ptr<QSet<QString>> out_ = std::make_shared<QSet<QString>>();
};

}  // namespace vellora::library
