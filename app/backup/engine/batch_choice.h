#pragma once

// The pure part of choosing a batch: which queue records are due, how many of them one batch
// takes, which open batch is resumed, and what fits in the free storage. Any thread.

#include "app/backup/engine/prepared_item.h"
#include "app/backup/queue/backup_queue_item.h"
#include "app/backup/settings/backup_settings.h"

#include <QString>

#include <optional>
#include <vector>

namespace vellora::backup {

inline constexpr int kBatchItemLimit = 50;
// The videos of one new batch together, unless the batch's first item is a larger video.
inline constexpr qint64 kBatchVideoBytes = 1'073'741'824;

// An opened batch that records still belong to (sending or confirming with its batch id).
struct ResumableBatch {
  QString batchId;
  std::vector<BackupQueueItem> members;
};

// The batch of the first open record in `queue` (priority order), with its open members.
std::optional<ResumableBatch> resumableBatchOf(const std::vector<BackupQueueItem>& queue);

// Waiting records, and failed ones whose retry time has come; videos only when the settings
// take videos and they are not held; highest priority first; at most 50.
std::vector<BackupQueueItem> pickBatchCandidates(std::vector<BackupQueueItem> queue,
                                                 const BackupSettings& settings, bool holdVideos,
                                                 qint64 now);

// The leading candidates whose videos stay within 1 GiB together; the first item always.
std::vector<BackupQueueItem> takeBatch(const std::vector<BackupQueueItem>& candidates);

// The items, in order, whose original plus paired video fit into what is left of `freeBytes`;
// an item that does not fit is skipped and the next one tried.
std::vector<PreparedItem> fitToFreeSpace(const std::vector<PreparedItem>& items, qint64 freeBytes);

}  // namespace vellora::backup
