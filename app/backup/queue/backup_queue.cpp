/*
 * Reads and writes the queue table through closures handed to the catalog database, each returning
 * the database's own task. The functions are not coroutines themselves, so whatever a closure
 * needs is built or moved into it before the call, and failures travel to the caller inside the
 * returned task.
 */
#include "app/backup/queue/backup_queue.h"

#include "app/database/chunk_list.h"
#include "app/database/sql_filter.h"

namespace vellora::backup {
namespace {

const QString kQueueTable = QStringLiteral("backup_queue_model");

// Gives the plain functions below a finished task to return when there is no work, so callers can
// await the result either way.
QCoro::Task<> queueNothingToDo() {
  co_return;
}

}  // namespace

QCoro::Task<std::vector<BackupQueueItem>> loadQueueItems(database::CatalogStore& store) {
  return store.database().run([](database::Session& s) {
    std::vector<BackupQueueItem> items;
    // Only priority is ordered; records with equal priority come in no guaranteed order.
    for (const auto& row : s.selectRows<database::BackupQueueModelData>(
             "SELECT * FROM backup_queue_model ORDER BY priority DESC")) {
      items.push_back(BackupQueueItem::fromRow(row));
    }
    return items;
  });
}

QCoro::Task<> updateQueueItems(database::CatalogStore& store, std::vector<BackupQueueItem> items) {
  if (items.empty()) return queueNothingToDo();
  // The rows are built here, on the caller's side, so the worker only writes.
  std::vector<database::BackupQueueModelCompanion> rows;
  rows.reserve(items.size());
  for (const BackupQueueItem& item : items) rows.push_back(item.toCompanion());
  return store.database().transaction([rows = std::move(rows)](database::Session& s) {
    for (const auto& row : rows) s.upsert(row);
  });
}

QCoro::Task<> saveQueueItem(database::CatalogStore& store, BackupQueueItem item) {
  return updateQueueItems(store, {std::move(item)});
}

QCoro::Task<> deleteQueueItems(database::CatalogStore& store, QStringList assetIds) {
  if (assetIds.isEmpty()) return queueNothingToDo();
  // The closure owns the ids, since it may run after this function has returned. At 500 ids per
  // statement, 1200 ids take three deletes.
  return store.database().run([ids = std::move(assetIds)](database::Session& s) {
    for (auto chunk : database::chunkList(ids)) {
      const database::SqlFilter filter = database::inFilter("asset_id", chunk);
      s.execute("DELETE FROM backup_queue_model WHERE " + filter.sql, filter.params, {kQueueTable});
    }
  });
}

QCoro::Task<> clearQueue(database::CatalogStore& store) {
  return store.database().run(
      [](database::Session& s) { s.execute("DELETE FROM backup_queue_model", {}, {kQueueTable}); });
}

}  // namespace vellora::backup
