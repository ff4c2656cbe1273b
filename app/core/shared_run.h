#pragma once

#include "app/core/async_gate.h"

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vellora::core {

// The value of a run that answers nothing.
struct RunDone {};

// A started piece of work that any number of callers may await, before or after it ends: each
// wait() answers its value or rethrows its failure. Copies share the run; an empty handle
// (default) is never waited on. The work is started at once by launch() and keeps running when
// every handle is gone. UI thread only; a waiting coroutine must not be destroyed before it
// resumes.
template <typename T = RunDone>
class SharedRun {
  struct State {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
  };

 public:
  SharedRun() = default;

  static SharedRun launch(std::function<QCoro::Task<T>()> start) {
    SharedRun run;
    run.state_ = std::make_shared<State>();
    auto driving = drive(run.state_, std::move(start));
    Q_UNUSED(driving);
    return run;
  }

  bool valid() const { return static_cast<bool>(state_); }
  bool done() const { return state_ && state_->done; }

  QCoro::Task<T> wait() const {
    std::shared_ptr<State> state = state_;
    if (!state->done) {
      detail::ParkAwaiter<std::vector<std::coroutine_handle<>>> park{&state->waiters};
      co_await std::move(park);
    }
    if (state->error) std::rethrow_exception(state->error);
    T copy = *state->value;  // co_return would move from the shared value
    co_return copy;
  }

  friend bool operator==(const SharedRun& a, const SharedRun& b) { return a.state_ == b.state_; }

 private:
  static QCoro::Task<> drive(std::shared_ptr<State> state, std::function<QCoro::Task<T>()> start) {
    try {
      auto task = start();
      T value = co_await std::move(task);
      state->value.emplace(std::move(value));
    } catch (...) {
      state->error = std::current_exception();
    }
    state->done = true;
    for (std::coroutine_handle<> waiter : std::exchange(state->waiters, {})) {
      detail::resumeLater(waiter);
    }
  }

  std::shared_ptr<State> state_;
};

}  // namespace vellora::core
