#pragma once

#include "app/core/enum_text.h"
#include "app/core/value.h"

#include <QString>

#include <optional>
#include <tuple>

namespace vellora::shell {

// What stops a backup run that could otherwise start; the daily budget is the only one the
// window tells apart.
VELLORA_ENUM(BackupBlocker, none, dailyBudget, other)

// The part of the backup engine's status that the library window reads. A plain value; the
// empty status is signed out.
struct BackupStatus {
  std::optional<QString> accountId = std::nullopt;
  bool signedIn = false;
  bool loaded = false;
  bool allowed = false;
  bool switchedOn = false;
  bool pausedByUser = false;
  bool deletedElsewhere = false;
  bool storageFull = false;
  qint64 usedBytes = 0;
  qint64 quotaBytes = 0;
  int pendingItems = 0;
  BackupBlocker blocker = BackupBlocker::none;
  QString errorCode = {};

  // A run can start now: signed in, allowed, switched on, something left to send, storage not
  // full, the quota not used up (0 or less means none) and not held by the daily budget.
  bool canRunNow() const;
  // Signed in, but the session is gone ("session_lost", "signed_out").
  bool needsSignIn() const;
  // Pause or resume can be offered: signed in, loaded, allowed and switched on.
  bool canPauseOrResume() const { return signedIn && loaded && allowed && switchedOn; }

  auto fields() const {
    return std::tie(accountId, signedIn, loaded, allowed, switchedOn, pausedByUser,
                    deletedElsewhere, storageFull, usedBytes, quotaBytes, pendingItems, blocker,
                    errorCode);
  }
  VELLORA_VALUE(BackupStatus)
};

// One notice the backup card can show; its id is what the user dismisses.
struct BackupNotice {
  QString id;
  int kind = 0;  // 0: sign in again
  auto fields() const { return std::tie(id, kind); }
  VELLORA_VALUE(BackupNotice)
};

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
