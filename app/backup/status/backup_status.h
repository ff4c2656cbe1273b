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
#include <vector>

namespace vellora::backup {

// The one word the backup panels, menus and status bar are built around.
VELLORA_ENUM(BackupHeadline, signedOut, loading, notAllowed, off, deletedElsewhere, full, waiting,
             serverDown, allDone, sending, progress, preparing)

struct BackupStatusParts;

// Everything the screens show of the backup, as one immutable snapshot. The default value is
// the signed-out snapshot: every flag false, every counter 0, nothing optional set.
struct BackupStatus {
  bool signedIn = false;
  std::optional<QString> accountId = std::nullopt;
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
  QMap<database::BackupExclusion, qint64> exclusionCounts = {};
  qint64 tooLargeCount = 0;
  qint64 failedCount = 0;
  qint64 trashedCount = 0;
  qint64 trashedBytes = 0;
  std::optional<BackupWait> wait = std::nullopt;
  std::optional<QDateTime> resumeAt = std::nullopt;
  bool quotaFull = false;
  std::optional<QString> lastError = std::nullopt;
  bool running = false;
  bool forced = false;
  bool deletedElsewhere = false;
  std::optional<QDateTime> lastSentAt = std::nullopt;
  std::optional<QDateTime> enabledAt = std::nullopt;
  bool userPaused = false;

  static BackupStatus signedOut() { return {}; }
  // The snapshot of a signed-in account from what one computation gathered.
  static BackupStatus fromParts(const BackupStatusParts& parts);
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

// Files are being sent with backup on and not paused: the upload speed is worth sampling.
bool needsSpeed(const BackupStatus& status);

// The status cards the library window can show.
VELLORA_ENUM(BackupCardKind, signIn, full, overQuota, budget, stalled, deletedElsewhere)

// One card; its key is what a dismissal stores, so a card of the same situation stays away.
struct BackupNotice {
  BackupCardKind kind = BackupCardKind::signIn;
  QString key;
  auto fields() const { return std::tie(kind, key); }
  VELLORA_VALUE(BackupNotice)
};

// Backup that sent nothing for this long while items wait counts as stalled (7 days).
inline constexpr qint64 kBackupStalledAfterMs = 7LL * 24 * 60 * 60 * 1000;

// The cards of a snapshot at `now`, in their fixed order: sign in, full, over quota, budget,
// stalled, deleted elsewhere. The budget key carries the resume day in local time.
std::vector<BackupNotice> backupNotices(const BackupStatus& status, const QDateTime& now);

// The queue's rows as the status counts them; add() takes one row (or a group of `rows`
// alike, with their summed bytes). A sending row counts what is left to send, within 0 and
// its size; an exclusion reason that names no BackupExclusion counts nowhere.
struct BackupQueueTally {
  qint64 doneCount = 0;
  qint64 pendingCount = 0;
  qint64 pendingBytes = 0;
  qint64 preparingCount = 0;
  qint64 sendingCount = 0;
  qint64 tooLargeCount = 0;
  qint64 failedCount = 0;
  QMap<database::BackupExclusion, qint64> exclusionCounts;

  void add(database::BackupItemState state, const std::optional<QString>& reason, qint64 bytes,
           qint64 bytesSent);
  // `rows` rows in one state; `leftBytes` is what they still have to send (for sending and
  // confirming rows already held within 0 and each row's size).
  void addGroup(database::BackupItemState state, const std::optional<QString>& reason, qint64 rows,
                qint64 bytes, qint64 leftBytes);

  auto fields() const {
    return std::tie(doneCount, pendingCount, pendingBytes, preparingCount, sendingCount,
                    tooLargeCount, failedCount, exclusionCounts);
  }
  VELLORA_VALUE(BackupQueueTally)
};

// The cloud catalog's media as the status counts them.
struct BackupCatalogTally {
  qint64 cloudCount = 0;
  qint64 trashedCount = 0;
  qint64 trashedBytes = 0;
  auto fields() const { return std::tie(cloudCount, trashedCount, trashedBytes); }
  VELLORA_VALUE(BackupCatalogTally)
};

// What one computation of the status gathered for a bound, signed-in account.
struct BackupStatusParts {
  QString accountId;
  std::optional<qint64> usedBytes;   // none without a catalog head
  std::optional<qint64> quotaBytes;  // none without a catalog head
  BackupEngineState engine;
  BackupCatalogTally catalog;
  BackupQueueTally queue;
  bool enabled = false;
  bool deletedElsewhere = false;
  std::optional<QDateTime> lastSentAt;
  std::optional<QDateTime> enabledAt;
  bool userPaused = false;  // as stored; counts only while backup is on
};

}  // namespace vellora::backup
