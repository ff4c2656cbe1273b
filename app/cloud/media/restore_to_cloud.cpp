/*
 * Picks one of two ways back to the cloud by first asking the trash service for a live record.
 * Without one, it resets the item's inactive queue entries to waiting with no attempts counted,
 * writes them together, and then asks for backup cycles.
 */
#include "app/cloud/media/restore_to_cloud.h"

#include "app/backup/queue/backup_queue.h"
#include "app/core/ui_thread.h"

namespace vellora::cloud {

QCoro::Task<bool> RestoreToCloud::call(QString contentId) {
  core::assertUiThread("RestoreToCloud::call");
  if (service_.hasLiveRecord(contentId)) {
    auto restoring = service_.restore({contentId});
    const std::optional<qint64> restored = co_await std::move(restoring);
    co_return restored.value_or(0) > 0;
  }
  // The cloud no longer knows the item: its copies on this computer go up again.
  auto loading = backup::loadQueueItems(catalog_);
  const std::vector<backup::BackupQueueItem> items = co_await std::move(loading);
  const qint64 now = clock_.now().toMSecsSinceEpoch();
  std::vector<backup::BackupQueueItem> requeued;
  for (const backup::BackupQueueItem& item : items) {
    // Entries already active keep their state; when they are the only matches, the answer is false
    // and no cycles are requested.
    if (item.contentId != contentId || backup::isActiveQueueState(item.state)) continue;
    backup::BackupQueueChanges changes;
    changes.state = backup::BackupItemState::waiting;
    changes.reason = [] { return std::optional<QString>(); };
    changes.attempts = 0;
    changes.nextTryAt = [] { return std::optional<qint64>(); };
    changes.batchId = [] { return std::optional<QString>(); };
    changes.updatedAt = now;
    requeued.push_back(item.copyWith(changes));
  }
  if (requeued.empty()) co_return false;
  auto writing = backup::updateQueueItems(catalog_, std::move(requeued));
  // Awaited before runCycles, so that the cycles are requested with the reset entries already
  // written.
  co_await std::move(writing);
  cycles_.runCycles();
  co_return true;
}

}  // namespace vellora::cloud
