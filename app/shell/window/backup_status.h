#pragma once

#include "app/backup/status/backup_status.h"
#include "app/core/value.h"

#include <tuple>

namespace vellora::shell {

// The window reads the backup's own status snapshot and cards.
using BackupStatus = backup::BackupStatus;
using BackupNotice = backup::BackupNotice;
using backup::BackupCardKind;

// A run can start now: signed in, allowed, on, something left to send, storage not full, the
// quota not used up (0 means none) and not held by the daily budget.
bool backupCanRunNow(const BackupStatus& status);
// Pause or resume can be offered: signed in, loaded, allowed and on.
bool backupCanPauseOrResume(const BackupStatus& status);

// What the backup card was last built from: (signed in, a run can start now, pause/resume
// available, paused).
struct BackupCardRecord {
  bool signedIn = false;
  bool canRunNow = false;
  bool canPauseOrResume = false;
  bool paused = false;
  static BackupCardRecord of(const BackupStatus& status);
  auto fields() const { return std::tie(signedIn, canRunNow, canPauseOrResume, paused); }
  VELLORA_VALUE(BackupCardRecord)
};

}  // namespace vellora::shell
