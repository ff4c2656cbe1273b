#pragma once

#include <QPointF>

#include <functional>
#include <optional>

namespace vellora::kit {

// Tells a double tap from two single taps: the second tap counts as a double when it comes at
// most 300 ms after the first and at most 100 px away from it; a tap that completes a double
// starts no new pair. Pure logic over the taps' times and places, so pointer and touch code
// share it. UI thread only.
class MgDoubleTapDetector {
 public:
  static constexpr qint64 kMaxIntervalMs = 300;
  static constexpr double kMaxDistance = 100.0;

  explicit MgDoubleTapDetector(std::function<void()> onDoubleTap = {})
      : onDoubleTap_(std::move(onDoubleTap)) {}

  // A tap at `atMs` (any monotonic clock) and `position`; true, after running the double-tap
  // callback, when it completes a double tap.
  bool tap(qint64 atMs, QPointF position);

  // The control's double-tap callback.
  const std::function<void()>& doubleTapCallback() const { return onDoubleTap_; }

 private:
  struct Tap {
    qint64 atMs;
    QPointF position;
  };
  std::function<void()> onDoubleTap_;
  std::optional<Tap> first_;
};

}  // namespace vellora::kit
