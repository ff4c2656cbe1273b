/*
 * Narrows the backup queue to the work of one batch in separate steps that neither call each other
 * nor keep state. An open batch is recovered from the records that carry its id. For a new one,
 * pickBatchCandidates filters, sorts and cuts the queue, takeBatch limits the video bytes, and
 * fitToFreeSpace drops prepared items that are too large. takeBatch keeps the order it is given,
 * so its input must already be sorted by priority.
 */
#include "app/backup/engine/batch_choice.h"

#include <algorithm>

namespace vellora::backup {

std::optional<ResumableBatch> resumableBatchOf(const std::vector<BackupQueueItem>& queue) {
  const auto isOpen = [](const BackupQueueItem& record) {
    return record.batchId && (record.state == BackupItemState::sending ||
                              record.state == BackupItemState::confirming);
  };
  const auto first = std::find_if(queue.begin(), queue.end(), isOpen);
  if (first == queue.end()) return std::nullopt;
  ResumableBatch batch{*first->batchId, {}};
  for (const BackupQueueItem& record : queue) {
    if (isOpen(record) && record.batchId == batch.batchId) batch.members.push_back(record);
  }
  return batch;
}

std::vector<BackupQueueItem> pickBatchCandidates(std::vector<BackupQueueItem> queue,
                                                 const BackupSettings& settings, bool holdVideos,
                                                 qint64 now) {
  const bool videos = settings.videos && !holdVideos;
  std::erase_if(queue, [&](const BackupQueueItem& record) {
    if (record.kind == CloudMediaKind::video && !videos) return true;
    if (record.state == BackupItemState::waiting) return false;
    // A failed record without a retry time counts as 0, so it is due at once.
    return record.state != BackupItemState::failed || record.nextTryAt.value_or(0) > now;
  });
  std::stable_sort(queue.begin(), queue.end(), compareQueuePriority);
  if (queue.size() > std::size_t(kBatchItemLimit)) queue.resize(std::size_t(kBatchItemLimit));
  return queue;
}

std::vector<BackupQueueItem> takeBatch(const std::vector<BackupQueueItem>& candidates) {
  std::vector<BackupQueueItem> batch;
  qint64 videoBytes = 0;
  for (const BackupQueueItem& record : candidates) {
    if (record.kind == CloudMediaKind::video) {
      // Stops instead of skipping, so the batch stays a prefix of the candidates: after a 600 MiB
      // video, one of 500 MiB would make 1100 of 1024 MiB and ends the batch, even if photos
      // follow.
      if (!batch.empty() && videoBytes + record.bytes > kBatchVideoBytes) break;
      videoBytes += record.bytes;
    }
    batch.push_back(record);
  }
  return batch;
}

std::vector<PreparedItem> fitToFreeSpace(const std::vector<PreparedItem>& items, qint64 freeBytes) {
  std::vector<PreparedItem> fitting;
  qint64 left = freeBytes;
  for (const PreparedItem& item : items) {
    const qint64 size = item.source.size + item.source.pairSize.value_or(0);
    if (size > left) continue;
    left -= size;
    fitting.push_back(item);
  }
  return fitting;
}

}  // namespace vellora::backup
