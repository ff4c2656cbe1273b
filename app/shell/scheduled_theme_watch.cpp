#include "app/shell/scheduled_theme_watch.h"

#include "app/kit/qf/theme_mode.h"

namespace vellora::shell {

ScheduledThemeWatch::ScheduledThemeWatch(kit::TimerScheduler& timers,
                                         std::function<void()> onSwitchTime)
    : timers_(timers),
      onSwitchTime_(std::move(onSwitchTime)),
      switch_(timers, [this](kit::ToolkitThemeMode) { onSwitch(); }) {}

QDateTime ScheduledThemeWatch::localNow() const {
  return timers_.clock().now().toLocalTime();
}

void ScheduledThemeWatch::arm() {
  switch_.arm();
  next_ = kit::nextThemeBoundary(localNow());
  wallClockCheck_ = timers_.periodic(kWallClockCheckMs, [this] { check(); });
}

void ScheduledThemeWatch::cancel() {
  switch_.cancel();
  wallClockCheck_.cancel();
  next_ = {};
}

void ScheduledThemeWatch::onSwitch() {
  // The switch has armed itself for the following time already.
  next_ = kit::nextThemeBoundary(localNow());
  if (onSwitchTime_) onSwitchTime_();
}

void ScheduledThemeWatch::check() {
  if (!isArmed()) return;
  // The next switch time seen from now differs from the one waited for once the wall clock
  // passed it (sleep, clock set forward) or went back before the previous one.
  if (kit::nextThemeBoundary(localNow()) == next_) return;
  arm();
  if (onSwitchTime_) onSwitchTime_();
}

}  // namespace vellora::shell
