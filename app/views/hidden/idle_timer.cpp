#include "app/views/hidden/idle_timer.h"

#include <utility>

namespace vellora::views {

IdleTimer::IdleTimer(kit::TimerScheduler& timers) : timers_(timers) {}

void IdleTimer::start(qint64 durationMs, std::function<void()> onExpiry) {
  durationMs_ = durationMs;
  onExpiry_ = std::move(onExpiry);
  restart();
}

void IdleTimer::noteActivity() {
  if (durationMs_) restart();
}

void IdleTimer::stop() {
  timer_.cancel();
  durationMs_.reset();
  onExpiry_ = nullptr;
}

void IdleTimer::restart() {
  timer_ = timers_.singleShot(*durationMs_, [this] { expire(); });
}

void IdleTimer::expire() {
  auto callback = std::move(onExpiry_);
  stop();
  if (callback) callback();
}

}  // namespace vellora::views
