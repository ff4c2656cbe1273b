#pragma once

#include "app/kit/base/timer_scheduler.h"
#include "app/kit/qf/theme_mode.h"

#include <functional>

namespace vellora::kit {

// While the scheduled theme mode is chosen, wakes its owner at each switch time (08:00 and
// 18:00 local) with the mode that now applies, and arms itself for the next one. One timer at a
// time: arming again cancels the earlier timer. The scheduler (and its clock) must outlive
// this object; use it on the scheduler's thread. Destroying it cancels the timer.
class ScheduledThemeSwitch {
 public:
  using OnSwitch = std::function<void(ToolkitThemeMode mode)>;

  ScheduledThemeSwitch(TimerScheduler& scheduler, OnSwitch onSwitch);
  ScheduledThemeSwitch(const ScheduledThemeSwitch&) = delete;
  ScheduledThemeSwitch& operator=(const ScheduledThemeSwitch&) = delete;

  // Arms the timer for the next switch time after the clock's now.
  void arm();
  void cancel() { timer_.cancel(); }
  bool isArmed() const { return timer_.isActive(); }

 private:
  void fire();

  TimerScheduler& scheduler_;
  OnSwitch onSwitch_;
  Timer timer_;
};

}  // namespace vellora::kit
