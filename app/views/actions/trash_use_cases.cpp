/*
 * Carries out the local move, its undo, the final clearing of marks and the cloud move. The
 * outcome of TrashLocalItems is what RestoreTrashedItems or ClearTrashedMarks later works from.
 * Both local steps change the files first and the published index after, by the keys the library
 * service reports. Exceptions pass to the caller.
 */
#include "app/views/actions/trash_use_cases.h"

#include "app/library/catalog_link_purger.h"
#include "app/library/library_index.h"
#include "app/library/library_service.h"

#include <QSet>

namespace vellora::views {

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<LocalTrashOutcome> TrashLocalItems::call(std::vector<library::MediaEntry> entries) {
  std::erase_if(entries, [](const library::MediaEntry& entry) {
    return entry.origin() == library::MediaOrigin::cloud;
  });
  LocalTrashOutcome outcome;
  if (entries.empty()) co_return outcome;
  QStringList keys;
  keys.reserve(qsizetype(entries.size()));
  for (const library::MediaEntry& entry : entries) keys << entry.key();
  auto trashing = library_.trashFiles(keys);
  outcome.batch = co_await std::move(trashing);
  const QStringList ids = outcome.batch.itemIds();
  // Only ids the batch reports leave the index, so an item whose file was not moved stays listed.
  index_.dropItems(ids);
  const QSet<QString> moved(ids.begin(), ids.end());
  // Walking the given entries, not the ids, keeps their order: given A, B, C with C and A moved,
  // the outcome holds A, C.
  for (library::MediaEntry& entry : entries) {
    if (moved.contains(entry.key())) outcome.movedEntries.push_back(std::move(entry));
  }
  co_return outcome;
}

QCoro::Task<std::vector<library::MediaEntry>> RestoreTrashedItems::call(
    LocalTrashOutcomeRef outcome) {
  // Shares the outcome's batch (an alias of it) rather than copying its rows here.
  auto restoring = library_.restoreFiles(
      std::shared_ptr<const library::LocalTrashBatch>(outcome, &outcome->batch));
  const QStringList keys = co_await std::move(restoring);
  const QSet<QString> back(keys.begin(), keys.end());
  std::vector<library::MediaEntry> entries;
  // The entries come from the outcome, since the index dropped them at the move; those whose key
  // did not come back are left out.
  for (const library::MediaEntry& entry : outcome->movedEntries) {
    if (back.contains(entry.key())) entries.push_back(entry);
  }
  index_.restoreItems(entries);
  co_return entries;
}

QCoro::Task<> ClearTrashedMarks::call(LocalTrashOutcomeRef outcome) {
  if (outcome->isEmpty()) co_return;
  auto purging = purger_.purgeCatalogLinksFor(outcome->movedKeys());
  co_await std::move(purging);
}

QCoro::Task<CloudTrashOutcome> TrashCloudItems::call(CloudTrashRequest request) {
  CloudTrashOutcome outcome;
  QStringList contentIds;
  for (const library::MediaEntry& entry : request.entries) {
    if (entry.origin() == library::MediaOrigin::device) continue;
    if (const std::optional<QString> id = entry.contentId()) contentIds << *id;
  }
  // Both cases answer an empty outcome, so the caller sees a count of 0.
  if (contentIds.isEmpty() || !cloud_.isBound()) co_return outcome;
  auto marking = cloud_.markTrashed(contentIds);
  co_await std::move(marking);
  // The ids enter the outcome only after the marking has finished without an exception.
  outcome.contentIds = std::move(contentIds);
  co_return outcome;
}

}  // namespace vellora::views
