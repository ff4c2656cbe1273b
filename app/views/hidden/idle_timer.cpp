/*
 * Keeps one single-shot timer and the time of the last activity, and compares the two only when
 * the timer comes due.
 */
#include "app/views/hidden/idle_timer.h"

#include <utility>

namespace vellora::views {

IdleTimer::IdleTimer(kit::TimerScheduler& timers) : timers_(timers) {}

void IdleTimer::start(qint64 durationMs, std::function<void()> onExpiry) {
  durationMs_ = durationMs;
  onExpiry_ = std::move(onExpiry);
  lastActivityMs_ = timers_.clock().monotonicMs();
  schedule(durationMs);
}

void IdleTimer::noteActivity() {
  if (durationMs_) lastActivityMs_ = timers_.clock().monotonicMs();
}

void IdleTimer::stop() {
  timer_.cancel();
  durationMs_.reset();
  onExpiry_ = nullptr;
}

void IdleTimer::schedule(qint64 delayMs) {
  timer_ = timers_.singleShot(delayMs, [this] { expire(); });
}

void IdleTimer::expire() {
  const qint64 idleMs = timers_.clock().monotonicMs() - lastActivityMs_;
  if (durationMs_ && idleMs < *durationMs_) {
    // With a duration of 60000 ms and the last activity 45000 ms after the start, idleMs is 15000
    // here and the timer is set for another 45000.
    schedule(*durationMs_ - idleMs);
    return;
  }
  // Moved out first because stop() clears onExpiry_; the callback may then call start() without
  // its new state being wiped.
  auto callback = std::move(onExpiry_);
  stop();
  if (callback) callback();
}

}  // namespace vellora::views
