/*
 * Measures upload speed by sampling a running byte total while at least one holder wants it. The
 * first acquire takes a baseline and starts the timer, each tick turns the growth since the
 * previous sample into bytes per second, and the last release stops it. Services may be null, and
 * each use checks for that.
 */
#include "app/backup/status/backup_facade.h"

#include "app/backup/status/backup_status_hub.h"
#include "app/backup/transfer/transfer_values.h"
#include "app/core/ui_thread.h"

#include <cmath>

namespace vellora::backup {

BackupFacade::BackupFacade(BackupFacadeServices services) : services_(std::move(services)) {}

BackupFacade::~BackupFacade() = default;

core::Stream<BackupStatus> BackupFacade::statusStream() {
  if (!services_.hub) return {};
  return services_.hub->statusStream();
}

qint64 BackupFacade::counterTotal() const {
  return services_.counter ? services_.counter->total() : 0;
}

void BackupFacade::acquireStatusTicker() {
  core::assertUiThread("BackupFacade::acquireStatusTicker");
  // Counted before the early return, so that a later release balances even when no timer could
  // start.
  ++listeners_;
  if (ticker_.isActive() || !services_.timers) return;
  // The baseline comes before the timer, or the first sample would count bytes sent while nobody
  // was listening.
  lastTotal_ = counterTotal();
  lastSampleAt_ = services_.timers->clock().now();
  ticker_ = services_.timers->periodic(kSpeedSampleMs, [this] { sampleSpeed(); });
}

void BackupFacade::releaseStatusTicker() {
  core::assertUiThread("BackupFacade::releaseStatusTicker");
  // A surplus release must not push the count below zero, or the next acquire would be
  // undercounted.
  if (listeners_ > 0) --listeners_;
  if (listeners_ >= 1) return;
  ticker_.cancel();
  ticker_ = kit::Timer();
  if (!disposed_) speed_.set(std::nullopt);
}

void BackupFacade::sampleSpeed() {
  if (disposed_ || !services_.timers) return;
  const QDateTime now = services_.timers->clock().now();
  const qint64 total = counterTotal();
  const qint64 elapsed = lastSampleAt_.msecsTo(now);
  const qint64 delta = total - lastTotal_;
  // The baseline moves even when no speed results, so an idle interval is not averaged into the
  // next one. For example, 3000 bytes in 2000 ms give 1500, and 5 bytes give 2.5, rounded to 3.
  lastTotal_ = total;
  lastSampleAt_ = now;
  if (delta < 1 || elapsed < 1) {
    speed_.set(std::nullopt);
    return;
  }
  // std::llround rounds halves away from zero.
  speed_.set(std::llround(static_cast<double>(delta) * 1000.0 / static_cast<double>(elapsed)));
}

void BackupFacade::dispose() {
  disposed_ = true;
  ticker_.cancel();
}

}  // namespace vellora::backup
