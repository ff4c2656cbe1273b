#pragma once

#include "app/backup/queue/backup_queue_item.h"
#include "app/database/catalog_store.h"

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <vector>

namespace vellora::backup {

// The backup queue as stored in the catalog (backup_queue_model). Nothing is cached: every
// call reads or writes the table. Database failures reach the caller unchanged.

// Every record, highest priority first.
QCoro::Task<std::vector<BackupQueueItem>> loadQueueItems(database::CatalogStore& store);
// Upserts the records in list order, all in one transaction; an empty list does nothing.
QCoro::Task<> updateQueueItems(database::CatalogStore& store, std::vector<BackupQueueItem> items);
QCoro::Task<> saveQueueItem(database::CatalogStore& store, BackupQueueItem item);
// Removes the records of the given items, 500 ids per statement.
QCoro::Task<> deleteQueueItems(database::CatalogStore& store, QStringList assetIds);
QCoro::Task<> clearQueue(database::CatalogStore& store);

}  // namespace vellora::backup
