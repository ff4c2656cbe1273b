#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace vellora::core {

namespace detail {

template <typename R>
struct Outcome {
  std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
  std::exception_ptr error;

  // Runs `job`, keeping its value or its exception.
  template <typename F, typename... Args>
  void capture(F& job, Args&... args) {
    try {
      if constexpr (std::is_void_v<R>) {
        job(args...);
        value = true;
      } else {
        value.emplace(job(args...));
      }
    } catch (...) {
      error = std::current_exception();
    }
  }

  // The value for the awaiting coroutine, or the exception rethrown.
  R take() {
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<R>) return std::move(*value);
  }
};

// Resumes `handle` through the event loop of the thread that owns `context`, then deletes
// `context` (made on the awaiting thread for this purpose).
inline void resumeThrough(QPointer<QObject> context, std::coroutine_handle<> handle) {
  QMetaObject::invokeMethod(
      context,
      [context, handle]() {
        context->deleteLater();
        handle.resume();
      },
      Qt::QueuedConnection);
}

// Awaits a job that runs elsewhere; the coroutine resumes on the thread that awaited,
// through that thread's event loop.
template <typename R, typename F>
struct OffThreadAwaiter {
  F job;
  std::function<void(std::function<void()>)> submit;
  std::shared_ptr<Outcome<R>> outcome = std::make_shared<Outcome<R>>();

  bool await_ready() const noexcept { return false; }

  void await_suspend(std::coroutine_handle<> handle) {
    QPointer<QObject> context = new QObject();  // affinity: the awaiting thread
    submit([job = std::move(job), outcome = outcome, context, handle]() mutable {
      outcome->capture(job);
      resumeThrough(context, handle);
    });
  }

  R await_resume() { return outcome->take(); }
};

}  // namespace detail

// Runs `job` on `pool` and resumes the awaiting coroutine with its result (or exception)
// on the awaiting thread.
template <typename F, typename R = std::invoke_result_t<F>>
QCoro::Task<R> runIn(QThreadPool* pool, F job) {
  detail::OffThreadAwaiter<R, F> awaiter{
      std::move(job), [pool](std::function<void()> work) { pool->start(std::move(work)); }};
  co_return co_await std::move(awaiter);
}

// Drops `value` on `pool`: when it held the last reference to a large structure (a snapshot's
// maps, a long list), the memory is freed there rather than on the caller's (UI) thread.
template <typename T>
void releaseIn(QThreadPool* pool, T value) {
  pool->start([held = std::make_shared<T>(std::move(value))]() mutable { held.reset(); });
}

// One dedicated thread that runs jobs one at a time in the order they were given. Jobs
// submitted before destruction still run; the destructor waits for them.
class SerialWorker {
 public:
  explicit SerialWorker(const QString& name);
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  void post(std::function<void()> work);
  bool isRunning() const;
  QThread* thread() const { return thread_; }

  template <typename F, typename R = std::invoke_result_t<F>>
  QCoro::Task<R> run(F job) {
    detail::OffThreadAwaiter<R, F> awaiter{
        std::move(job), [this](std::function<void()> work) { post(std::move(work)); }};
    co_return co_await std::move(awaiter);
  }

 private:
  QThread* thread_;
  QObject* receiver_;  // lives on thread_
};

}  // namespace vellora::core
