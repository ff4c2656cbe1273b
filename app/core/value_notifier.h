#pragma once

#include "app/core/stream.h"

#include <utility>

namespace vellora::core {

// An observable value: set() tells the listeners only when the new value differs (==).
// UI thread only.
template <typename T>
class ValueNotifier {
 public:
  explicit ValueNotifier(T initial = T()) : value_(std::move(initial)) {}
  ValueNotifier(const ValueNotifier&) = delete;
  ValueNotifier& operator=(const ValueNotifier&) = delete;

  const T& value() const { return value_; }
  Stream<T> changes() const { return publisher_.stream(); }

  // Answers whether the value changed.
  bool set(T next) {
    if (next == value_) return false;
    value_ = std::move(next);
    publisher_.publish(value_);
    return true;
  }

 private:
  T value_;
  Publisher<T> publisher_;
};

}  // namespace vellora::core
