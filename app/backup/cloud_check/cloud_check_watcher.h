#pragma once

#include "app/backup/cloud_check/cloud_check_sources.h"
#include "app/core/stream.h"
#include "app/kit/base/timer_scheduler.h"

#include <memory>
#include <optional>
#include <vector>

namespace vellora::backup {

// Keeps the status bar's count of library items that wait to be compared with the cloud:
// items without a fingerprint whose time and size match a live record of the bound account's
// catalog. Each change of the listing, the catalog or the fingerprints schedules a check 1 s
// after the last one; a check that finds a new non-zero count publishes it and asks for
// backup cycles (they do the hashing), then 300 ms later hides the count unless the cycles
// lowered it. One per app; the sources, the sink and the timers must outlive it. UI thread
// only.
class CloudCheckWatcher {
 public:
  static constexpr qint64 kDebounceMs = 1000;
  static constexpr qint64 kSettleMs = 300;

  CloudCheckWatcher(CloudCheckSources& sources, CheckingCountSink& progress,
                    kit::TimerScheduler& timers);
  ~CloudCheckWatcher();
  CloudCheckWatcher(const CloudCheckWatcher&) = delete;
  CloudCheckWatcher& operator=(const CloudCheckWatcher&) = delete;

  // Subscribes to the listing, the catalog snapshots and the fingerprints; later calls do
  // nothing.
  void start();

  // The items waiting for the comparison now (0 when signed out).
  int count() const;
  void schedule();
  QCoro::Task<> check();
  void publishCheckingCount(int count);

  bool running() const { return running_; }
  const std::optional<int>& lastCount() const { return lastCount_; }

 private:
  void runScheduledCheck();
  void settle(int n);

  CloudCheckSources& sources_;
  CheckingCountSink& progress_;
  kit::TimerScheduler& timers_;
  std::vector<core::Subscription> subscriptions_;
  FingerprintMap fingerprints_;
  kit::Timer debounce_;
  kit::Timer settle_;
  bool started_ = false;
  bool active_ = false;
  bool running_ = false;
  std::optional<int> lastCount_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vellora::backup
