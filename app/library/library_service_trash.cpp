#include "app/database/library_index_dao.h"
#include "app/library/library_locator.h"
#include "app/library/library_root_store.h"
#include "app/library/library_service.h"
#include "app/library/system_trash.h"

#include <QHash>
#include <QSet>

namespace vellora::library {
namespace {

// A library item that may go to the trash: its row and where its files are.
struct TrashCandidate {
  database::LibraryItemRow row;
  QString path;
  std::optional<QString> pairPath;
};

QSet<QString> libraryPathsOf(const std::vector<TrashedFileMove>& moves) {
  QSet<QString> paths;
  paths.reserve(qsizetype(moves.size()));
  for (const TrashedFileMove& move : moves) paths.insert(move.libraryPath);
  return paths;
}

}  // namespace

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.

QCoro::Task<LocalTrashBatch> LibraryService::trashFiles(QStringList keys) {
  return runExclusive([this, keys = std::move(keys)]() { return trashFilesNow(keys); });
}

QCoro::Task<QStringList> LibraryService::restoreFiles(LocalTrashBatch batch) {
  return runExclusive(
      [this, batch = std::move(batch)]() mutable { return restoreFilesNow(std::move(batch)); });
}

QCoro::Task<LocalTrashBatch> LibraryService::trashFilesNow(QStringList keys) {
  auto loadingRoots = roots_.roots();
  co_await std::move(loadingRoots);

  QStringList ids;
  for (const QString& key : keys) {
    if (key.startsWith(u"f:")) ids << key;
  }
  database::LibraryIndexDao dao(db_);
  auto reading = dao.queryLibraryItemsByIds(ids);
  std::vector<database::LibraryItemRow> found = co_await std::move(reading);
  QHash<QString, database::LibraryItemRow> rowsById;
  rowsById.reserve(qsizetype(found.size()));
  for (database::LibraryItemRow& row : found) rowsById.insert(row.id, std::move(row));

  // In the order asked, each item once.
  std::vector<TrashCandidate> candidates;
  QSet<QString> taken;
  for (const QString& id : ids) {
    const auto row = rowsById.constFind(id);
    if (row == rowsById.cend() || taken.contains(id)) continue;
    const std::optional<LibraryRoot> root = locator_.rootById(row->folderId);
    if (!root || !root->available || row->missingSince) continue;
    taken.insert(id);
    TrashCandidate candidate{*row, joinRootPath(root->path, row->relPath), std::nullopt};
    if (row->pairRelPath) candidate.pairPath = joinRootPath(root->path, *row->pairRelPath);
    candidates.push_back(std::move(candidate));
  }

  LocalTrashBatch batch;
  if (candidates.empty() || !trash_) {
    batch.notMovedKeys = keys;
    co_return batch;
  }

  QStringList paths;
  paths.reserve(qsizetype(candidates.size()));
  for (const TrashCandidate& candidate : candidates) paths << candidate.path;
  auto trashing = trash_->trash(paths);
  SystemTrashResult first = co_await std::move(trashing);
  const QSet<QString> movedPaths = libraryPathsOf(first.moved);
  batch.moves = std::move(first.moved);

  // The paired videos follow the stills that went; a pair the host keeps is not reported.
  QStringList pairPaths;
  for (const TrashCandidate& candidate : candidates) {
    if (candidate.pairPath && movedPaths.contains(candidate.path)) pairPaths << *candidate.pairPath;
  }
  if (!pairPaths.isEmpty()) {
    auto trashingPairs = trash_->trash(pairPaths);
    SystemTrashResult pairs = co_await std::move(trashingPairs);
    for (TrashedFileMove& move : pairs.moved) batch.moves.push_back(std::move(move));
  }

  QSet<QString> movedIds;
  for (TrashCandidate& candidate : candidates) {
    if (!movedPaths.contains(candidate.path)) continue;
    movedIds.insert(candidate.row.id);
    batch.rows.push_back(std::move(candidate.row));
  }
  if (!batch.rows.empty()) {
    auto deleting = dao.deleteLibraryItemsInTransaction(batch.itemIds());
    co_await std::move(deleting);
    notifyChanged(true);
  }
  for (const QString& key : keys) {
    if (!movedIds.contains(key)) batch.notMovedKeys << key;
  }
  co_return batch;
}

QCoro::Task<QStringList> LibraryService::restoreFilesNow(LocalTrashBatch batch) {
  if (batch.rows.empty()) co_return QStringList();
  QSet<QString> restoredPaths;
  if (trash_) {
    auto restoring = trash_->restore(batch.moves);
    const QStringList back = co_await std::move(restoring);
    restoredPaths = QSet<QString>(back.begin(), back.end());
  }

  QHash<QString, QString> rootPaths;
  for (const LibraryRoot& root : roots_.currentRoots()) rootPaths.insert(root.id, root.path);
  std::vector<database::LibraryItemRow> kept;
  QStringList ids;
  for (database::LibraryItemRow& row : batch.rows) {
    const auto rootPath = rootPaths.constFind(row.folderId);
    if (rootPath == rootPaths.cend()) continue;
    if (!restoredPaths.contains(joinRootPath(*rootPath, row.relPath))) continue;
    ids << row.id;
    kept.push_back(std::move(row));
  }
  if (!kept.empty()) {
    database::LibraryIndexDao dao(db_);
    auto writing = dao.insertLibraryItems(std::move(kept));
    co_await std::move(writing);
    notifyChanged(true);
  }
  co_return ids;
}

}  // namespace vellora::library
