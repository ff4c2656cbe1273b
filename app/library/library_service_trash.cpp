#include "app/core/worker.h"
#include "app/database/library_index_dao.h"
#include "app/library/library_root_store.h"
#include "app/library/library_service.h"
#include "app/library/system_trash.h"

#include <QHash>
#include <QSet>
#include <QThreadPool>

namespace vellora::library {
namespace {

// A library item that may go to the trash: its row and where its files are.
struct TrashCandidate {
  database::LibraryItemRow row;
  QString path;
  std::optional<QString> pairPath;
};

// What a root offers the trash: its folder, and whether it can be reached now.
struct TrashRootPlace {
  QString path;
  bool available = false;
};

// The rows of the local keys, in the order asked and each once, whose root is known and
// available and whose file is not marked missing. On the database's worker.
std::vector<TrashCandidate> trashCandidates(database::Session& session, const QStringList& keys,
                                            const QHash<QString, TrashRootPlace>& roots) {
  QStringList ids;
  for (const QString& key : keys) {
    if (key.startsWith(u"f:")) ids << key;
  }
  ids.removeDuplicates();
  QHash<QString, database::LibraryItemRow> rowsById;
  rowsById.reserve(ids.size());
  for (database::LibraryItemRow& row : database::LibraryIndexDao::libraryItemsByIds(session, ids))
    rowsById.insert(row.id, std::move(row));
  std::vector<TrashCandidate> candidates;
  candidates.reserve(std::size_t(rowsById.size()));
  for (const QString& id : ids) {
    const auto row = rowsById.find(id);
    if (row == rowsById.end()) continue;
    const auto root = roots.constFind(row->folderId);
    if (root == roots.cend() || !root->available || row->missingSince) continue;
    TrashCandidate candidate;
    candidate.path = joinRootPath(root->path, row->relPath);
    if (row->pairRelPath) candidate.pairPath = joinRootPath(root->path, *row->pairRelPath);
    candidate.row = std::move(*row);
    candidates.push_back(std::move(candidate));
  }
  return candidates;
}

// The candidates whose own file went, the paired videos to send after them, and the keys
// asked for that stay. On a pool thread.
struct TrashSorting {
  std::vector<database::LibraryItemRow> rows;
  QStringList pairPaths;
  QStringList notMovedKeys;
};

TrashSorting sortTrashCandidates(std::vector<TrashCandidate> candidates,
                                 const std::vector<TrashedFileMove>& moved,
                                 const QStringList& keys) {
  QSet<QString> movedPaths;
  movedPaths.reserve(qsizetype(moved.size()));
  for (const TrashedFileMove& move : moved) movedPaths.insert(move.libraryPath);
  TrashSorting sorting;
  QSet<QString> movedIds;
  for (TrashCandidate& candidate : candidates) {
    if (!movedPaths.contains(candidate.path)) continue;
    if (candidate.pairPath) sorting.pairPaths << *candidate.pairPath;
    movedIds.insert(candidate.row.id);
    sorting.rows.push_back(std::move(candidate.row));
  }
  for (const QString& key : keys) {
    if (!movedIds.contains(key)) sorting.notMovedKeys << key;
  }
  return sorting;
}

}  // namespace

// Awaited tasks are named first: GCC 12 destroys temporaries of a co_await expression twice.
// The work per item (thousands of them in one selection) runs off the UI thread.

QCoro::Task<LocalTrashBatch> LibraryService::trashFiles(QStringList keys) {
  return runExclusive([this, keys = std::move(keys)]() { return trashFilesNow(keys); });
}

QCoro::Task<QStringList> LibraryService::restoreFiles(
    std::shared_ptr<const LocalTrashBatch> batch) {
  return runExclusive([this, batch = std::move(batch)]() { return restoreFilesNow(batch); });
}

QCoro::Task<LocalTrashBatch> LibraryService::trashFilesNow(QStringList keys) {
  auto loadingRoots = roots_.roots();
  co_await std::move(loadingRoots);
  QHash<QString, TrashRootPlace> places;
  for (const LibraryRoot& root : roots_.currentRoots())
    places.insert(root.id, TrashRootPlace{root.path, root.available});

  auto resolving = db_.run([keys, places = std::move(places)](database::Session& s) {
    return trashCandidates(s, keys, places);
  });
  std::vector<TrashCandidate> candidates = co_await std::move(resolving);

  LocalTrashBatch batch;
  if (candidates.empty() || !trash_) {
    batch.notMovedKeys = keys;
    co_return batch;
  }

  QStringList paths;
  paths.reserve(qsizetype(candidates.size()));
  for (const TrashCandidate& candidate : candidates) paths << candidate.path;
  auto trashing = trash_->trash(std::move(paths));
  SystemTrashResult first = co_await std::move(trashing);
  batch.moves = std::move(first.moved);

  auto sortingJob =
      core::runIn(QThreadPool::globalInstance(),
                  [candidates = std::move(candidates), moved = batch.moves, keys]() mutable {
                    return sortTrashCandidates(std::move(candidates), moved, keys);
                  });
  TrashSorting sorting = co_await std::move(sortingJob);
  batch.rows = std::move(sorting.rows);
  batch.notMovedKeys = std::move(sorting.notMovedKeys);

  // The paired videos follow the stills that went; a pair the host keeps is not reported.
  if (!sorting.pairPaths.isEmpty()) {
    auto trashingPairs = trash_->trash(std::move(sorting.pairPaths));
    SystemTrashResult pairs = co_await std::move(trashingPairs);
    for (TrashedFileMove& move : pairs.moved) batch.moves.push_back(std::move(move));
  }

  if (!batch.rows.empty()) {
    database::LibraryIndexDao dao(db_);
    auto deleting = dao.deleteLibraryItemsInTransaction(batch.itemIds());
    co_await std::move(deleting);
    notifyChanged(true);
  }
  co_return batch;
}

QCoro::Task<QStringList> LibraryService::restoreFilesNow(
    std::shared_ptr<const LocalTrashBatch> batch) {
  if (batch->rows.empty()) co_return QStringList();
  QStringList back;
  if (trash_) {
    auto restoring = trash_->restore(batch->moves);
    back = co_await std::move(restoring);
  }

  QHash<QString, QString> rootPaths;
  for (const LibraryRoot& root : roots_.currentRoots()) rootPaths.insert(root.id, root.path);
  // The rows that go back are copied there, not here: thousands of whole rows are no work
  // for the UI thread.
  auto keeping = core::runIn(QThreadPool::globalInstance(),
                             [batch, back = std::move(back), rootPaths = std::move(rootPaths)] {
                               const QSet<QString> restored(back.begin(), back.end());
                               std::vector<database::LibraryItemRow> kept;
                               for (const database::LibraryItemRow& row : batch->rows) {
                                 const auto rootPath = rootPaths.constFind(row.folderId);
                                 if (rootPath == rootPaths.cend()) continue;
                                 if (restored.contains(joinRootPath(*rootPath, row.relPath)))
                                   kept.push_back(row);
                               }
                               return kept;
                             });
  std::vector<database::LibraryItemRow> kept = co_await std::move(keeping);
  QStringList ids;
  ids.reserve(qsizetype(kept.size()));
  for (const database::LibraryItemRow& row : kept) ids << row.id;
  if (!kept.empty()) {
    database::LibraryIndexDao dao(db_);
    auto writing = dao.insertLibraryItems(std::move(kept));
    co_await std::move(writing);
    notifyChanged(true);
  }
  co_return ids;
}

}  // namespace vellora::library
