#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vellora::core {

// Cancels a stream listener when destroyed (or when cancel() is called). Move-only.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (auto c = std::exchange(cancel_, {})) c();
  }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

namespace detail {

template <typename T>
struct StreamCore {
  struct Listener {
    int id;
    std::function<void(const T&)> onValue;
    bool active = true;
  };
  std::vector<std::shared_ptr<Listener>> listeners;
  int nextId = 0;
  bool replayLatest = false;
  std::optional<T> latest;
};

}  // namespace detail

// The listening side of a Publisher. Cheap to copy; all copies see the same values.
// Single-threaded: listen and publish on the same (UI) thread.
template <typename T>
class Stream {
 public:
  Stream() = default;
  explicit Stream(std::shared_ptr<detail::StreamCore<T>> core) : core_(std::move(core)) {}

  // Calls onValue for every later value, in publication order. A replaying stream first
  // hands the latest value (if any) synchronously.
  [[nodiscard]] Subscription listen(std::function<void(const T&)> onValue) const {
    if (!core_) return {};
    auto listener = std::make_shared<typename detail::StreamCore<T>::Listener>(
        typename detail::StreamCore<T>::Listener{core_->nextId++, std::move(onValue)});
    core_->listeners.push_back(listener);
    if (core_->replayLatest && core_->latest) listener->onValue(*core_->latest);
    std::weak_ptr<detail::StreamCore<T>> weak = core_;
    return Subscription([weak, listener] {
      listener->active = false;
      if (auto core = weak.lock()) {
        std::erase(core->listeners, listener);
      }
    });
  }

 private:
  std::shared_ptr<detail::StreamCore<T>> core_;
};

// The owning side: publishes values to every listener of its stream, synchronously.
// With replayLatest, new listeners first get the most recent value.
template <typename T>
class Publisher {
 public:
  explicit Publisher(bool replayLatest = false)
      : core_(std::make_shared<detail::StreamCore<T>>()) {
    core_->replayLatest = replayLatest;
  }
  Publisher(const Publisher&) = delete;
  Publisher& operator=(const Publisher&) = delete;

  Stream<T> stream() const { return Stream<T>(core_); }

  void publish(const T& value) {
    core_->latest = value;
    // A listener may cancel itself or others while we deliver.
    auto snapshot = core_->listeners;
    for (auto& listener : snapshot) {
      if (listener->active) listener->onValue(value);
    }
  }

  const std::optional<T>& latest() const { return core_->latest; }
  std::size_t listenerCount() const { return core_->listeners.size(); }

 private:
  std::shared_ptr<detail::StreamCore<T>> core_;
};

}  // namespace vellora::core
