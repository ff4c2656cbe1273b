#pragma once

// What one library window or settings page holds of the backup: the latest status while
// someone is signed in (signed out otherwise), and the upload speed while that status shows
// files being sent. Several watchers share the facade's one speed ticker. UI thread only.

#include "app/backup/status/backup_status.h"
#include "app/core/stream.h"
#include "app/core/value_notifier.h"

#include <optional>

namespace vellora::backup {

class BackupFacade;

class BackupStatusWatcher {
 public:
  // The facade must outlive the watcher.
  explicit BackupStatusWatcher(BackupFacade& facade);
  ~BackupStatusWatcher();
  BackupStatusWatcher(const BackupStatusWatcher&) = delete;
  BackupStatusWatcher& operator=(const BackupStatusWatcher&) = delete;

  // Follows the session, once; a second call does nothing.
  void start();
  // Cancels everything and gives back the speed ticker; nothing is taken afterwards. The
  // destructor does it too.
  void dispose();

  const core::ValueNotifier<BackupStatus>& status() const { return status_; }
  const core::ValueNotifier<std::optional<qint64>>& speed() const { return speed_; }
  bool ticking() const { return ticking_; }

 private:
  void switchTo(bool on);
  void take(const BackupStatus& status);

  BackupFacade& facade_;
  core::ValueNotifier<BackupStatus> status_;
  core::ValueNotifier<std::optional<qint64>> speed_;
  core::Subscription sessionUsers_;
  core::Subscription statuses_;
  core::Subscription facadeSpeed_;
  bool started_ = false;
  bool ticking_ = false;
  bool disposed_ = false;
};

}  // namespace vellora::backup
