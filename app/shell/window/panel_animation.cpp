/*
 * Moves a panel's value in a straight line to 0 or 1, with a periodic timer that works out each
 * step from the elapsed clock time.
 */
#include "app/shell/window/panel_animation.h"

#include <algorithm>

namespace vellora::shell {

PanelAnimation::PanelAnimation(kit::TimerScheduler& timers, double value, QObject* parent)
    : QObject(parent), timers_(timers), value_(value), from_(value), target_(value) {}

kit::TimerScheduler& PanelAnimation::defaultTimers() {
  static kit::QtTimerScheduler* timers = new kit::QtTimerScheduler();
  return *timers;
}

void PanelAnimation::animateVisibility(bool visible, int durationMs) {
  const double target = visible ? 1.0 : 0.0;
  if (value_ == target && !isRunning()) return;
  target_ = target;
  if (durationMs <= 0) {
    frames_.cancel();
    set(target);
    return;
  }
  from_ = value_;
  durationMs_ = durationMs;
  startedMs_ = timers_.clock().monotonicMs();
  frames_ = timers_.periodic(kFrameMs, [this] { frame(); });
}

void PanelAnimation::frame() {
  const qint64 elapsed = timers_.clock().monotonicMs() - startedMs_;
  // Ends on the target itself, free of rounding.
  if (elapsed >= durationMs_) {
    frames_.cancel();
    set(target_);
    return;
  }
  // At 50 of 200 ms, from 0.2 toward 1, t is 0.25 and the value 0.4.
  const double t = std::clamp(double(elapsed) / durationMs_, 0.0, 1.0);
  set(from_ + (target_ - from_) * t);
}

void PanelAnimation::set(double value) {
  // An unchanged value emits no signal.
  if (value == value_) return;
  value_ = value;
  emit valueChanged();
}

}  // namespace vellora::shell
