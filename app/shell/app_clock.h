#pragma once

#include "app/core/clock.h"
#include "app/kit/base/timer_scheduler.h"

namespace vellora::shell {

// The running app's time: the real clock and Qt timers over it, one pair shared by every
// service the container builds (the container's SystemClock). Building it starts no timer.
// UI thread only.
class AppClock {
 public:
  AppClock() : timers_(core::RealClock::instance()) {}
  AppClock(const AppClock&) = delete;
  AppClock& operator=(const AppClock&) = delete;

  core::Clock& clock() { return core::RealClock::instance(); }
  kit::TimerScheduler& timers() { return timers_; }

 private:
  kit::QtTimerScheduler timers_;
};

}  // namespace vellora::shell
