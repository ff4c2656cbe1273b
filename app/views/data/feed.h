#pragma once

#include "app/core/stream.h"

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace vellora::views {

// Where a feed delivers: its listener's callbacks, until the listener cancels. A producer
// that finishes work after the cancel (a query in flight) finds the sink closed and drops it.
template <typename T>
class FeedSink {
 public:
  FeedSink(std::function<void(const T&)> onValue, std::function<void(std::exception_ptr)> onError)
      : onValue_(std::move(onValue)), onError_(std::move(onError)) {}

  bool open() const { return open_; }
  void close() { open_ = false; }
  void value(const T& v) const {
    if (open_ && onValue_) onValue_(v);
  }
  void error(std::exception_ptr e) const {
    if (open_ && onError_) onError_(std::move(e));
  }

 private:
  std::function<void(const T&)> onValue_;
  std::function<void(std::exception_ptr)> onError_;
  bool open_ = true;
};

// A stream of values and errors for one listener that starts its work when listened to:
// every watch operation of the views' sources answers a new one, with subscriptions of its
// own that end when the listener cancels. Listening twice to the same feed is a mistake and
// throws. Copies share the feed. UI thread only.
template <typename T>
class Feed {
 public:
  using Sink = std::shared_ptr<FeedSink<T>>;
  // Starts the work for the sink; the answered subscription ends it.
  using Start = std::function<core::Subscription(Sink)>;

  Feed() = default;
  explicit Feed(Start start)
      : start_(std::make_shared<Start>(std::move(start))),
        listened_(std::make_shared<bool>(false)) {}

  [[nodiscard]] core::Subscription listen(std::function<void(const T&)> onValue,
                                          std::function<void(std::exception_ptr)> onError = {}) {
    if (!start_) return {};
    if (*listened_) throw std::logic_error("a feed takes one listener");
    *listened_ = true;
    auto sink = std::make_shared<FeedSink<T>>(std::move(onValue), std::move(onError));
    auto work = std::make_shared<core::Subscription>((*start_)(sink));
    return core::Subscription([sink, work] {
      sink->close();
      work->cancel();
    });
  }

  // A feed of a stream's values.
  static Feed fromStream(core::Stream<T> stream) {
    return Feed(
        [stream](Sink sink) { return stream.listen([sink](const T& v) { sink->value(v); }); });
  }

  // A feed that hands `current()` at once on listen, then each value of `later`.
  static Feed startingWith(std::function<T()> current, core::Stream<T> later) {
    return Feed([current = std::move(current), later](Sink sink) {
      sink->value(current());
      return later.listen([sink](const T& v) { sink->value(v); });
    });
  }

 private:
  std::shared_ptr<Start> start_;
  std::shared_ptr<bool> listened_;
};

}  // namespace vellora::views
