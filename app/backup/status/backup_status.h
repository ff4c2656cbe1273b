#pragma once

#include "app/backup/engine/backup_engine_state.h"
#include "app/core/enum_text.h"
#include "app/core/value.h"
#include "app/database/catalog_enums.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <optional>
#include <tuple>

namespace vellora::backup {

// The one word the backup panels, menus and status bar are built around.
VELLORA_ENUM(BackupHeadline, signedOut, loading, notAllowed, off, deletedElsewhere, full, waiting,
             serverDown, allDone, sending, progress, preparing)

// Everything the screens show of the backup, as one immutable snapshot. The default value is
// the signed-out snapshot: every flag false, every counter 0, nothing optional set.
struct BackupStatus {
  bool signedIn = false;
  std::optional<QString> accountId;
  bool loaded = false;
  bool mediaAllowed = false;
  bool enabled = false;
  qint64 usedBytes = 0;
  qint64 quotaBytes = 0;
  qint64 cloudCount = 0;
  qint64 doneCount = 0;
  qint64 pendingCount = 0;
  qint64 pendingBytes = 0;
  qint64 preparingCount = 0;
  qint64 sendingCount = 0;
  QMap<database::BackupExclusion, qint64> exclusionCounts;
  qint64 tooLargeCount = 0;
  qint64 failedCount = 0;
  qint64 trashedCount = 0;
  qint64 trashedBytes = 0;
  std::optional<BackupWait> wait;
  std::optional<QDateTime> resumeAt;
  bool quotaFull = false;
  std::optional<QString> lastError;
  bool running = false;
  bool forced = false;
  bool deletedElsewhere = false;
  std::optional<QDateTime> lastSentAt;
  std::optional<QDateTime> enabledAt;
  bool userPaused = false;

  static BackupStatus signedOut() { return {}; }
  // Signed in, but the session is gone ("session_lost", "signed_out").
  bool needsSignIn() const;
  qint64 excluded(database::BackupExclusion reason) const {
    return exclusionCounts.value(reason, 0);
  }

  auto fields() const {
    return std::tie(signedIn, accountId, loaded, mediaAllowed, enabled, usedBytes, quotaBytes,
                    cloudCount, doneCount, pendingCount, pendingBytes, preparingCount, sendingCount,
                    exclusionCounts, tooLargeCount, failedCount, trashedCount, trashedBytes, wait,
                    resumeAt, quotaFull, lastError, running, forced, deletedElsewhere, lastSentAt,
                    enabledAt, userPaused);
  }
  VELLORA_VALUE(BackupStatus)
};

// The headline of a snapshot: the first rule that holds, from signed out to preparing.
BackupHeadline backupPanelStateOf(const BackupStatus& status);

}  // namespace vellora::backup
