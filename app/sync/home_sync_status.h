#pragma once

// The account card's sync indicator: turns the engine's statuses into what the card shows.
// A sync shorter than 0.5 s never shows; one that shows stays for at least 1 s; offline,
// error, update needed and a pending account switch show at once; idle, off and signed out
// show nothing. UI thread only.

#include "app/core/stream.h"
#include "app/core/value_notifier.h"
#include "app/kit/base/timer_scheduler.h"
#include "app/sync/sync_status.h"

#include <optional>

namespace vellora::sync {

// Where the statuses come from: the sync engine.
class SyncStatusSource {
 public:
  virtual ~SyncStatusSource() = default;
  virtual SyncStatus currentStatus() const = 0;
  virtual core::Stream<SyncStatus> statusChanges() const = 0;
};

struct HomeSyncStatusValue {
  std::optional<SyncStatus> shown;
  bool canRefresh = false;
  bool pulled = false;  // nothing here pulls

  // "HomeSyncStatusValue(shown: SyncState.syncing, canRefresh: true, pulled: false)".
  QString toString() const;

  auto fields() const { return std::tie(shown, canRefresh); }
  VELLORA_VALUE(HomeSyncStatusValue)
};

class HomeSyncStatus {
 public:
  static constexpr qint64 kShowDelayMs = 500;
  static constexpr qint64 kHoldMs = 1000;

  // Starts from the source's current status and follows its changes.
  HomeSyncStatus(const SyncStatusSource& source, kit::TimerScheduler& timers);
  ~HomeSyncStatus();
  HomeSyncStatus(const HomeSyncStatus&) = delete;
  HomeSyncStatus& operator=(const HomeSyncStatus&) = delete;

  const HomeSyncStatusValue& value() const { return published_.value(); }
  core::Stream<HomeSyncStatusValue> changes() const { return published_.changes(); }

  // Stops following the engine; later statuses change nothing and start no timer.
  void dispose();

 private:
  void update();
  void showSyncing();
  void publish(std::optional<SyncStatus> shown);

  kit::TimerScheduler& timers_;
  SyncStatus latest_;
  core::ValueNotifier<HomeSyncStatusValue> published_;
  kit::Timer showDelay_;
  kit::Timer hold_;
  bool delayElapsed_ = false;
  bool disposed_ = false;
  core::Subscription subscription_;
};

}  // namespace vellora::sync
