#pragma once

#include <QTimer>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Two small coordination tools for coroutines on one thread's event loop (the UI thread):
// a load that concurrent callers share, and a lock that lets one caller at a time through a
// sequence of awaits. Neither is thread-safe; a waiting coroutine must not be destroyed
// before it resumes.
//
// Beware when writing coroutines: QCoro's `co_return x;` moves from `x` whenever `x` is a
// non-const lvalue (its return_value(U&&) does std::move), members and shared values
// included. Return a local copy instead.

namespace vellora::core {

namespace detail {

// Resumes on the thread's event loop rather than inside the caller that released us.
inline void resumeLater(std::coroutine_handle<> handle) {
  QTimer::singleShot(0, [handle] { handle.resume(); });
}

template <typename Queue>
struct ParkAwaiter {
  Queue* queue;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) { queue->push_back(handle); }
  void await_resume() const noexcept {}
};

}  // namespace detail

// One load for everybody who asks while it runs: the first caller of run() starts it, the
// callers that come before it ends wait for the same value or exception. Once it has ended,
// the next run() starts a new load (so a failed load is tried again).
template <typename T>
class SharedLoad {
 public:
  SharedLoad() = default;
  SharedLoad(const SharedLoad&) = delete;
  SharedLoad& operator=(const SharedLoad&) = delete;

  bool inFlight() const { return static_cast<bool>(current_); }

  // `start` is called only when no load is in flight and must return a QCoro::Task<T>.
  template <typename F>
  QCoro::Task<T> run(F start) {
    if (std::shared_ptr<Flight> flight = current_) {
      detail::ParkAwaiter<std::vector<std::coroutine_handle<>>> park{&flight->waiters};
      co_await std::move(park);
      if (flight->error) std::rethrow_exception(flight->error);
      T copy = *flight->value;  // co_return would move from the shared value itself
      co_return copy;
    }
    auto flight = std::make_shared<Flight>();
    current_ = flight;
    try {
      auto task = start();
      T value = co_await std::move(task);
      flight->value.emplace(std::move(value));
    } catch (...) {
      flight->error = std::current_exception();
    }
    if (current_ == flight) current_.reset();
    for (std::coroutine_handle<> waiter : std::exchange(flight->waiters, {})) {
      detail::resumeLater(waiter);
    }
    if (flight->error) std::rethrow_exception(flight->error);
    T copy = *flight->value;  // the waiters read it after us
    co_return copy;
  }

 private:
  struct Flight {
    std::vector<std::coroutine_handle<>> waiters;
    std::optional<T> value;
    std::exception_ptr error;
  };
  std::shared_ptr<Flight> current_;
};

// A lock held across awaits: callers get it one at a time, in the order they asked.
class AsyncMutex {
  struct State {
    bool locked = false;
    std::deque<std::coroutine_handle<>> waiters;
  };

 public:
  // Releases the mutex when destroyed (or released); hands it straight to the next waiter.
  class Lock {
   public:
    Lock() = default;
    explicit Lock(std::shared_ptr<State> state) : state_(std::move(state)) {}
    Lock(Lock&& other) noexcept : state_(std::exchange(other.state_, {})) {}
    Lock& operator=(Lock&& other) noexcept {
      if (this != &other) {
        release();
        state_ = std::exchange(other.state_, {});
      }
      return *this;
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() { release(); }

    void release() {
      std::shared_ptr<State> state = std::exchange(state_, {});
      if (!state) return;
      if (state->waiters.empty()) {
        state->locked = false;
        return;
      }
      std::coroutine_handle<> next = state->waiters.front();
      state->waiters.pop_front();
      detail::resumeLater(next);  // stays locked: ownership passes to `next`
    }

   private:
    std::shared_ptr<State> state_;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  bool isLocked() const { return state_->locked; }

  QCoro::Task<Lock> lock() {
    std::shared_ptr<State> state = state_;
    if (!state->locked) {
      state->locked = true;
      co_return Lock(state);
    }
    detail::ParkAwaiter<std::deque<std::coroutine_handle<>>> park{&state->waiters};
    co_await std::move(park);
    co_return Lock(state);
  }

  // Runs `action` behind every earlier caller, holding the mutex until it ends; answers its
  // result or error. The mutex must outlive the run.
  template <typename T>
  QCoro::Task<T> serialized(std::function<QCoro::Task<T>()> action) {
    auto locking = lock();
    Lock held = co_await locking;
    auto running = action();
    co_return co_await running;
  }

 private:
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vellora::core
