#include "app/kit/qf/scheduled_theme.h"

#include <algorithm>

namespace vellora::kit {

ScheduledThemeSwitch::ScheduledThemeSwitch(TimerScheduler& scheduler, OnSwitch onSwitch)
    : scheduler_(scheduler), onSwitch_(std::move(onSwitch)) {}

void ScheduledThemeSwitch::arm() {
  const QDateTime now = scheduler_.clock().now().toLocalTime();
  const qint64 delayMs = std::max<qint64>(0, now.msecsTo(nextThemeBoundary(now)));
  timer_ = scheduler_.singleShot(delayMs, [this] { fire(); });
}

void ScheduledThemeSwitch::fire() {
  // Arm first, so an owner that cancels from its callback has the last word.
  arm();
  if (onSwitch_) onSwitch_(resolveThemeMode(QfThemeMode::scheduled, scheduler_.clock()));
}

}  // namespace vellora::kit
