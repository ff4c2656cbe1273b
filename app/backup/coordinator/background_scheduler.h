#pragma once

// The backup's wake-up while a server pause lasts: one timer that calls back a little after
// the pause ends. This platform has no system scheduler to hand a run to. UI thread only.

#include "app/kit/base/timer_scheduler.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace vellora::backup {

class BackgroundScheduler {
 public:
  // Margin after the pause's end, so that the first request finds it over.
  static constexpr qint64 kMarginMs = 5000;

  // `timers` must outlive the scheduler.
  explicit BackgroundScheduler(kit::TimerScheduler& timers) : timers_(timers) {}

  void setCallback(std::function<void()> callback) { callback_ = std::move(callback); }
  // Cancels the timer; a time ahead of now arms it for (time - now) + 5 s.
  void schedule(std::optional<QDateTime> time);
  void cancel() { timer_.cancel(); }
  // A run handed to the system now: there is none here.
  bool requestRun() { return false; }
  bool armed() const { return timer_.isActive(); }

 private:
  kit::TimerScheduler& timers_;
  std::function<void()> callback_;
  kit::Timer timer_;
};

}  // namespace vellora::backup
