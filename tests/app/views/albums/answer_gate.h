/*
 * Lets a test decide when a coroutine gets its answer: wait() suspends until open() supplies a
 * value.
 */
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <optional>

namespace vellora::views::testing {

// Holds a submit's answer until the test lets it through.
struct AnswerGate {
  std::optional<std::optional<QString>> answer;
  std::coroutine_handle<> waiter;

  void open(std::optional<QString> value) {
    answer = std::move(value);
    // Emptied before resuming, because the coroutine runs inside this call and may wait again.
    if (auto handle = std::exchange(waiter, {})) handle.resume();
  }
  auto wait() {
    struct Awaiter {
      AnswerGate* gate;
      bool await_ready() const { return gate->answer.has_value(); }
      void await_suspend(std::coroutine_handle<> handle) { gate->waiter = handle; }
      std::optional<QString> await_resume() {
        std::optional<QString> value = *gate->answer;
        // Each answer serves one wait; the next one suspends again.
        gate->answer.reset();
        return value;
      }
    };
    return Awaiter{this};
  }
};

}  // namespace vellora::views::testing
