/*
 * Puts a queue record into the failed state with a growing delay before its next try, and drops
 * its batch, multipart and upload progress so that the try starts afresh.
 */
#include "app/backup/engine/backup_engine.h"

#include <algorithm>

namespace vellora::backup {

qint64 BackupEngine::retryDelayMs(qint64 attempts) {
  static constexpr qint64 kDelays[] = {60'000, 300'000, 1'800'000, 7'200'000};
  // Attempts 0, 1 and 2 wait 1, 5 and 30 minutes; 3 or more wait 2 hours.
  return kDelays[std::clamp<qint64>(attempts, 0, 3)];
}

QCoro::Task<> BackupEngine::scheduleRetry(BackupQueueItem record, QString code) {
  // Uses the count before this failure is added.
  const qint64 nextTryAt = nowMs() + retryDelayMs(record.attempts);
  BackupQueueChanges failed;
  failed.state = BackupItemState::failed;
  failed.reason = [code] { return std::optional<QString>(code); };
  failed.attempts = record.attempts + 1;
  failed.nextTryAt = [nextTryAt] { return std::optional<qint64>(nextTryAt); };
  failed.batchId = [] { return std::optional<QString>(); };
  failed.uploadId = [] { return std::optional<QString>(); };
  failed.partSize = [] { return std::optional<qint64>(); };
  failed.parts = std::vector<UploadedPart>();
  failed.uploaded = QSet<QString>();
  auto saving = saveRecord(std::move(record), std::move(failed));
  co_await std::move(saving);
}

}  // namespace vellora::backup
