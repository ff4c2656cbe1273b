#pragma once

#include "app/kit/base/timer_scheduler.h"

#include <QtGlobal>

#include <functional>
#include <optional>

namespace vellora::views {

// The app's inactivity timer, shared by the activity detector (every key and pointer event
// calls noteActivity) and the Hidden section's lock. Only while a duration is set does
// activity restart it; an expiry forgets everything before it calls back, so it fires once.
// Activity only notes the time (it comes with every pointer move): a timer that comes due
// before the full duration has passed since the last activity waits out the rest.
// UI thread only.
class IdleTimer {
 public:
  explicit IdleTimer(kit::TimerScheduler& timers);

  // Remembers the duration and callback, and (re)starts the timer.
  void start(qint64 durationMs, std::function<void()> onExpiry);
  // Restarts the timer when a duration is set; nothing otherwise.
  void noteActivity();
  // Cancels the timer and forgets timer, duration and callback.
  void stop();

  bool running() const { return timer_.isActive(); }
  std::optional<qint64> durationMs() const { return durationMs_; }

 private:
  void schedule(qint64 delayMs);
  void expire();

  kit::TimerScheduler& timers_;
  kit::Timer timer_;
  std::optional<qint64> durationMs_;
  qint64 lastActivityMs_ = 0;  // on the scheduler's monotonic clock
  std::function<void()> onExpiry_;
};

}  // namespace vellora::views
