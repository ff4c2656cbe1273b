// Queue planning with its reads of the library and the catalog, and the release of items held
// for lack of storage.

#include "app/backup/catalog/catalog_change_uploader.h"
#include "app/backup/engine/backup_engine.h"
#include "app/backup/engine/queue_planning.h"
#include "app/backup/queue/backup_queue.h"
#include "app/core/error_name.h"
#include "app/core/log.h"
#include "app/core/ui_thread.h"
#include "app/core/worker.h"

#include <QThreadPool>

#include <utility>

namespace vellora::backup {
namespace {

// Also the end mark: a page with fewer rows than this is taken as the last one.
constexpr int kFolderPageRows = 1000;

struct PlanOutcome {
  QueuePlan plan;
  // Returned along with the plan because the inputs it was computed into are moved to the worker;
  // runCycleSteps gets it as the ids to hash first.
  QSet<QString> probable;
};

// Whether the snapshot holds a live record of the content.
bool plannedContentLive(const CatalogSnapshot& snapshot, const QString& contentId) {
  const auto entry = snapshot.media().constFind(contentId);
  return entry != snapshot.media().cend() && !entry->deleted && entry->media.has_value();
}

}  // namespace

// Prefers the uploader's snapshot to the catalog source; with neither, the snapshot is empty and
// no content counts as being in the cloud.
CatalogSnapshot BackupEngine::currentSnapshot() const {
  if (cycle_.uploader) return cycle_.uploader->snapshot();
  if (sources_.catalog) return sources_.catalog();
  return CatalogSnapshot();
}

// Gathers what the planner needs on the UI thread, computes the plan on a pool thread, then writes
// it to the queue. Returns the ids of items that probably are in the cloud already but have no
// fingerprint to prove it.
QCoro::Task<QSet<QString>> BackupEngine::planQueue(BackupSettings settings) {
  core::assertUiThread("BackupEngine::planQueue");
  auto loading = loadQueueItems(store_);
  std::vector<BackupQueueItem> queue = co_await std::move(loading);
  auto fingerprinting = store_.cloud.loadMediaFingerprints();
  QHash<QString, database::MediaFingerprint> fingerprints = co_await std::move(fingerprinting);
  library::LibraryIndexState listing =
      cycle_.listing ? cycle_.listing() : library::LibraryIndexState();
  auto sizing = itemSizes();
  QHash<QString, qint64> sizes = co_await std::move(sizing);
  CatalogSnapshot snapshot = currentSnapshot();

  QSet<QString> unavailable;
  auto reading = unavailableItemIds();
  // Empty means that nobody could tell, which differs from a set without ids, where every item is
  // reachable.
  const std::optional<QSet<QString>> unreachable = co_await std::move(reading);
  if (unreachable) {
    // An item whose content the cloud holds is not held back by a missing file.
    for (const QString& id : *unreachable) {
      // An unreachable item without a fingerprint is held back, as its content is unknown. One
      // whose fingerprint matches a live catalog record is not.
      const auto fingerprint = fingerprints.constFind(id);
      if (fingerprint == fingerprints.cend() ||
          !plannedContentLive(snapshot, fingerprint->contentId)) {
        unavailable.insert(id);
      }
    }
  } else {
    // With no fresh answer the earlier verdict stands: items already excluded as "icloudOnly" stay
    // unavailable.
    for (const BackupQueueItem& record : queue) {
      if (record.state == BackupItemState::excluded && record.reason == u"icloudOnly") {
        unavailable.insert(record.assetId);
      }
    }
  }
  auto listingFolders = excludedFolderMembers(settings);
  QHash<QString, QString> folderOf = co_await std::move(listingFolders);

  QueuePlanInputs inputs;
  // The moves come after the last use of each value; the loop over the unreachable ids above still
  // needs the snapshot and the fingerprints.
  inputs.snapshot = std::move(snapshot);
  inputs.unavailable = std::move(unavailable);
  inputs.fingerprints = std::move(fingerprints);
  inputs.folderOf = std::move(folderOf);
  inputs.listing = std::move(listing);
  inputs.now = nowMs();
  inputs.settings = std::move(settings);
  inputs.sizes = std::move(sizes);
  // The one pass over a listing that may hold a million items runs off the UI thread.
  auto planning = core::runIn(QThreadPool::globalInstance(), [inputs = std::move(inputs),
                                                              queue = std::move(queue)]() mutable {
    QSet<QString> fingerprinted;
    fingerprinted.reserve(inputs.fingerprints.size());
    for (auto it = inputs.fingerprints.cbegin(); it != inputs.fingerprints.cend(); ++it) {
      fingerprinted.insert(it.key());
    }
    inputs.probable =
        matchAlreadyInCloud(presentCatalogMedia(inputs.snapshot), fingerprinted, inputs.listing);
    inputs.queue.reserve(qsizetype(queue.size()));
    for (BackupQueueItem& record : queue) {
      // Copied first, because the record is moved in the same call that needs its id as the key.
      const QString key = record.assetId;
      inputs.queue.insert(key, std::move(record));
    }
    PlanOutcome outcome{planQueueItems(inputs), inputs.probable};
    return outcome;
  });
  PlanOutcome outcome = co_await std::move(planning);

  if (!outcome.plan.deletes.isEmpty()) {
    auto deleting = deleteQueueItems(store_, std::move(outcome.plan.deletes));
    co_await std::move(deleting);
  }
  if (!outcome.plan.writes.empty()) {
    auto writing = updateQueueItems(store_, std::move(outcome.plan.writes));
    co_await std::move(writing);
  }
  // Runs after the plan is written and loads the queue again, so it also sees the records just
  // changed.
  auto releasing = releaseBudget();
  co_await std::move(releasing);
  co_return outcome.probable;
}

QCoro::Task<> BackupEngine::releaseBudget() {
  if (!cycle_.uploader || !cycle_.uploader->lastHead()) co_return;
  const StorageUsage usage = cycle_.uploader->lastHead()->usage;
  // Reserved bytes count as taken: with a quota of 100, 70 used and 30 reserved, nothing is free
  // and the items stay held. Any free room releases all of them, whatever their sizes.
  if (usage.quotaBytes - usage.usedBytes - usage.reservedBytes <= 0) co_return;
  auto loading = loadQueueItems(store_);
  const std::vector<BackupQueueItem> queue = co_await std::move(loading);
  std::vector<BackupQueueItem> released;
  const qint64 now = nowMs();
  for (const BackupQueueItem& record : queue) {
    if (record.state != BackupItemState::budgetWait) continue;
    BackupQueueChanges changes;
    changes.state = BackupItemState::waiting;
    // A function that returns an empty value clears the field, whereas a change left unset keeps
    // it.
    changes.reason = [] { return std::optional<QString>(); };
    changes.updatedAt = now;
    released.push_back(record.copyWith(changes));
  }
  if (released.empty()) co_return;
  auto writing = updateQueueItems(store_, std::move(released));
  co_await std::move(writing);
  // Published after the write, so a failed write leaves the quotaFull flag as it was.
  BackupEngineStateChanges changes;
  changes.quotaFull = false;
  publish(changes);
}

// Maps each item to the excluded folder that holds it. An item found under two excluded folders
// keeps the first one read.
QCoro::Task<QHash<QString, QString>> BackupEngine::excludedFolderMembers(BackupSettings settings) {
  QHash<QString, QString> folderOf;
  if (settings.excludedFolders.isEmpty() || !cycle_.folderPage) co_return folderOf;
  for (const QString& folderKey : settings.excludedFolders) {
    // A root id never holds "/", a relative directory may: the root ends at the first one.
    const qsizetype slash = folderKey.indexOf(u'/');
    // "r1/a/b" gives the root "r1" and the directory "a/b"; "r1" alone gives an empty directory.
    const QString rootId = slash < 0 ? folderKey : folderKey.left(slash);
    const QString directory = slash < 0 ? QString() : folderKey.mid(slash + 1);
    QStringList members;
    std::optional<QString> failure;
    try {
      // For 2300 members the pages start at 0, 1000 and 2000, and the last one, with 300 rows,
      // ends the loop. For exactly 2000 a third, empty page ends it.
      for (int start = 0;; start += kFolderPageRows) {
        auto paging = cycle_.folderPage(rootId, directory, start, kFolderPageRows);
        const QStringList page = co_await std::move(paging);
        members += page;
        if (page.size() < kFolderPageRows) break;
      }
    } catch (const std::exception& e) {
      failure = core::errorTypeName(e);
    }
    // A folder that fails midway adds nothing, not even the pages already read; the other folders
    // are still processed.
    if (failure) {
      core::logLine(u"backup", QStringLiteral("a pasta não foi lida: ") + *failure);
      continue;
    }
    for (const QString& key : members) {
      if (!folderOf.contains(key)) folderOf.insert(key, folderKey);
    }
  }
  co_return folderOf;
}

QCoro::Task<std::optional<QSet<QString>>> BackupEngine::unavailableItemIds() {
  if (!cycle_.unavailableItems) co_return std::nullopt;
  auto reading = cycle_.unavailableItems();
  const std::optional<QSet<QString>> ids = co_await std::move(reading);
  co_return ids;
}

QCoro::Task<QHash<QString, qint64>> BackupEngine::itemSizes() {
  if (!cycle_.sizes) co_return QHash<QString, qint64>();
  auto reading = cycle_.sizes->itemSizes();
  QHash<QString, qint64> sizes = co_await std::move(reading);
  co_return sizes;
}

// Batches that at least one queue record still refers to. Records outside a batch have a null
// batch_id and are filtered out.
QCoro::Task<QSet<QString>> BackupEngine::activeBatchIds() {
  return store_.database().run([](database::Session& s) {
    QSet<QString> ids;
    s.forEachRow("SELECT DISTINCT batch_id FROM backup_queue_model WHERE batch_id IS NOT NULL", {},
                 [&ids](const database::RowCursor& row) { ids.insert(row.text(0)); });
    return ids;
  });
}

}  // namespace vellora::backup
