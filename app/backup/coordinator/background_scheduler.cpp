/*
 * Turns a pause's end into a single one-shot timer; a null or past time leaves none armed.
 */
#include "app/backup/coordinator/background_scheduler.h"

namespace vellora::backup {

void BackgroundScheduler::schedule(std::optional<QDateTime> time) {
  timer_.cancel();
  if (!time) return;
  const qint64 aheadMs = timers_.clock().now().msecsTo(*time);
  if (aheadMs <= 0) return;
  timer_ = timers_.singleShot(aheadMs + kMarginMs, [this] {
    // Cleared first, so the callback can arm a new timer.
    timer_ = kit::Timer();
    if (callback_) callback_();
  });
}

}  // namespace vellora::backup
