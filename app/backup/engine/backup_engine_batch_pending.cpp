// Planning and the batch run are being written; until then they plan and send nothing.

#include "app/backup/engine/backup_engine.h"

namespace vellora::backup {

QCoro::Task<QSet<QString>> BackupEngine::planQueue(BackupSettings) {
  co_return QSet<QString>{};
}

QCoro::Task<bool> BackupEngine::runNextBatch(BackupSettings, bool, BatchOptions) {
  co_return false;
}

QCoro::Task<bool> BackupEngine::runBatch(std::vector<BackupQueueItem>, BackupSettings, BatchOptions,
                                         std::optional<QString>) {
  co_return false;
}

QCoro::Task<> BackupEngine::markBatchItems(std::vector<PreparedItem>, database::BackupItemState,
                                           std::optional<QString>) {
  co_return;
}

QCoro::Task<> BackupEngine::abandonBatch(QString) {
  co_return;
}

}  // namespace vellora::backup
