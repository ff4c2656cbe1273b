#include "app/backup/estimate/backup_estimator.h"

#include "app/core/ui_thread.h"

#include <memory>

namespace vellora::backup {

QCoro::Task<BackupEstimate> BackupEstimator::estimateBackup(BackupSettings settings) {
  core::assertUiThread("BackupEstimator::estimateBackup");
  auto readingRoots = sources_.roots();
  std::vector<library::LibraryRoot> roots = co_await readingRoots;
  auto loading = sources_.catalog.loadMediaFingerprints();
  // Shared with the worker, which also frees it there: dropping a million entries is no work
  // for the UI thread.
  auto fingerprints =
      std::make_shared<QHash<QString, database::MediaFingerprint>>(co_await loading);
  // Read after the awaits, so the estimate uses the newest snapshot.
  const EstimateCatalogView view = sources_.catalogView();
  std::optional<StorageUsage> usage;
  if (view.head) usage = view.head->usage;
  auto tallying =
      sources_.library.run([roots = std::move(roots), settings = std::move(settings), fingerprints,
                            media = view.snapshot.media(), usage](database::Session& session) {
        BackupEstimateTally tally(roots, settings, *fingerprints, media);
        database::LibraryIndexDao::queryLibraryItemsForEstimate(
            session, [&tally](const database::EstimateItemRow& row) { tally.add(row); });
        BackupEstimate estimate = tally.finish(usage);
        const QHash<QString, database::MediaFingerprint> released = std::move(*fingerprints);
        Q_UNUSED(released);
        return estimate;
      });
  co_return co_await tallying;
}

}  // namespace vellora::backup
