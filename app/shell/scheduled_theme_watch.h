#pragma once

#include "app/kit/base/timer_scheduler.h"
#include "app/kit/qf/scheduled_theme.h"

#include <QDateTime>

#include <functional>

namespace vellora::shell {

// Tells its owner when a switch time of the scheduled theme (08:00, 18:00 local) has passed.
// The switch's timer counts monotonic time, which stands still while the computer sleeps, and
// a change of the system clock moves the switch time itself; so the wall clock is also looked
// at every minute and whenever check() is called (the app became active again): a switch time
// passed meanwhile is reported at once, and the timer is armed again from the new time.
//
// The scheduler (and its clock) must outlive it. UI thread only.
class ScheduledThemeWatch {
 public:
  static constexpr qint64 kWallClockCheckMs = 60'000;

  ScheduledThemeWatch(kit::TimerScheduler& timers, std::function<void()> onSwitchTime);
  ScheduledThemeWatch(const ScheduledThemeWatch&) = delete;
  ScheduledThemeWatch& operator=(const ScheduledThemeWatch&) = delete;

  // Arms (again) for the next switch time after now.
  void arm();
  void cancel();
  bool isArmed() const { return switch_.isArmed(); }
  // The switch time it waits for; invalid while not armed.
  const QDateTime& nextSwitch() const { return next_; }

  // Reports a switch time that the wall clock has passed without the timer noticing.
  void check();

 private:
  QDateTime localNow() const;
  void onSwitch();

  kit::TimerScheduler& timers_;
  std::function<void()> onSwitchTime_;
  kit::ScheduledThemeSwitch switch_;
  kit::Timer wallClockCheck_;
  QDateTime next_;
};

}  // namespace vellora::shell
