#pragma once

#include <concepts>
#include <optional>
#include <utility>

namespace vellora::database {

// One column of a write companion: absent (not written) or present with a value. For a
// column that admits NULL, T is std::optional<U> and a present std::nullopt writes NULL.
template <typename T>
class Value {
 public:
  Value() = default;  // absent
  Value(T value) : value_(std::move(value)) {}
  template <typename U>
  requires(std::constructible_from<T, U&&> && !std::same_as<std::remove_cvref_t<U>, T> &&
           !std::same_as<std::remove_cvref_t<U>, Value>) Value(U&& value)
      : value_(T(std::forward<U>(value))) {}

  static Value absent() { return Value(); }

  bool present() const { return value_.has_value(); }
  // The present value; only call when present().
  const T& value() const { return *value_; }

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::optional<T> value_;
};

}  // namespace vellora::database
