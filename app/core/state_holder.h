#pragma once

#include "app/core/stream.h"

#include <qcoro/qcorotask.h>

#include <deque>

namespace vellora::core {

// Holds one immutable state value and publishes a new one only when it differs (==).
// UI thread only.
template <typename State>
class StateHolder {
 public:
  explicit StateHolder(State initial) : state_(std::move(initial)) {}
  virtual ~StateHolder() = default;
  StateHolder(const StateHolder&) = delete;
  StateHolder& operator=(const StateHolder&) = delete;

  const State& state() const { return state_; }
  Stream<State> states() const { return publisher_.stream(); }

 protected:
  // Answers whether the state changed.
  bool emitState(State next) {
    if (next == state_) return false;
    state_ = std::move(next);
    publisher_.publish(state_);
    return true;
  }

 private:
  State state_;
  Publisher<State> publisher_;
};

// A state holder driven by events: each event is handled to completion (its coroutine
// included) before the next one starts, in the order they were added.
template <typename Event, typename State>
class EventStateHolder : public StateHolder<State> {
 public:
  using StateHolder<State>::StateHolder;

  void add(Event event) {
    queue_.push_back(std::move(event));
    if (!draining_) drain();
  }

 protected:
  virtual QCoro::Task<> onEvent(Event event) = 0;

 private:
  QCoro::Task<> drain() {
    draining_ = true;
    while (!queue_.empty()) {
      Event next = std::move(queue_.front());
      queue_.pop_front();
      try {
        co_await onEvent(std::move(next));
      } catch (...) {
        // A failing handler must not stall the queue; handlers report their own errors.
      }
    }
    draining_ = false;
  }

  std::deque<Event> queue_;
  bool draining_ = false;
};

}  // namespace vellora::core
