#pragma once

#include "app/database/library_index_database.h"
#include "app/library/scan_result.h"

#include <QDateTime>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <utility>
#include <vector>

namespace vellora::library {

// One step of a scan, written in one transaction.
struct ScanChanges {
  QStringList deleteIds;
  std::vector<database::LibraryItemModelCompanion> insertRows;  // insert-or-replace
  std::vector<database::LibraryItemModelCompanion> updateRows;  // present columns, by id
  std::vector<std::pair<QString, QString>> moves;               // item id to new relative path
  QStringList markMissingIds;
  QStringList clearMissingIds;

  bool isEmpty() const {
    return deleteIds.isEmpty() && insertRows.empty() && updateRows.empty() && moves.empty() &&
           markMissingIds.isEmpty() && clearMissingIds.isEmpty();
  }
  // The ids these writes touch.
  ScanBatch touched() const;
};

// The rows of a root (folder empty), or of every depth below one of its folders; no order.
QCoro::Task<std::vector<FolderItem>> queryFolderItems(database::LibraryIndexDatabase& db,
                                                      QString rootId, QString folder = {});

// The rows of a root that are marked missing, wherever they are; no order.
QCoro::Task<std::vector<FolderItem>> queryMissingFolderItems(database::LibraryIndexDatabase& db,
                                                             QString rootId);

// Writes `changes` in one transaction, in this order: deletions, then inserts, updates and
// moves (a move also clears the missing mark), then missing marks (`missingMark`, kept where
// a row already has one), then cleared marks. Id lists go 500 to a statement. Runs even when
// every list is empty.
QCoro::Task<> applyScanChanges(database::LibraryIndexDatabase& db, QDateTime missingMark,
                               ScanChanges changes);

}  // namespace vellora::library
