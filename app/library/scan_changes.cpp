/*
 * Carries a scan's view of the item table in both directions: queries turn stored rows into plain
 * items for comparison, and the resulting lists of changes go back in a single transaction. Both
 * queries share one reader and differ only in their filter. The same set of changes can also be
 * summed up as the ids it touches, for listings that follow the library.
 */
#include "app/library/scan_changes.h"

#include "app/database/chunk_list.h"
#include "app/database/library_index_dao.h"
#include "app/database/sql_filter.h"

namespace vellora::library {

using database::Session;

namespace {
const QString kItems = QStringLiteral("library_item_model");

QCoro::Task<std::vector<FolderItem>> selectFolderItems(database::LibraryIndexDatabase& db,
                                                       database::SqlFilter filter) {
  // The filter moves into the closure, so the work owns its SQL and parameters.
  auto read = db.run([filter = std::move(filter)](Session& s) {
    std::vector<FolderItem> items;
    const std::string sql =
        "SELECT id, rel_path, size, modified_at, pair_rel_path, missing_since "
        "FROM library_item_model WHERE " +
        filter.sql;
    // Row by row, by column index: a whole scan reads every row of its root.
    s.forEachRow(sql, filter.params, [&items](const database::RowCursor& row) {
      // The indexes follow the column order of the SELECT above; a change to one needs the same
      // change in the other. The two nullable columns are tested first, so NULL stays an absent
      // value.
      FolderItem& item = items.emplace_back();
      item.id = row.text(0);
      item.relPath = row.text(1);
      item.size = row.integer(2);
      item.mtime = row.integer(3);
      if (!row.isNull(4)) item.pairRelPath = row.text(4);
      if (!row.isNull(5)) item.missingSince = QDateTime::fromSecsSinceEpoch(row.integer(5));
    });
    return items;
  });
  co_return co_await std::move(read);
}

}  // namespace

// Reports what the lists ask for, not what the database altered: an id in markMissingIds appears
// even if its row already had a mark. Inserted and updated rows must carry an id. Take this before
// the changes are moved into applyScanChanges.
ScanBatch ScanChanges::touched() const {
  ScanBatch batch;
  for (const auto& row : insertRows) batch.addedIds << row.id.value();
  for (const auto& row : updateRows) batch.changedIds << row.id.value();
  for (const auto& move : moves) batch.movedIds << move.first;
  batch.missingIds = markMissingIds;
  batch.returnedIds = clearMissingIds;
  batch.departedIds = deleteIds;
  return batch;
}

QCoro::Task<std::vector<FolderItem>> queryFolderItems(database::LibraryIndexDatabase& db,
                                                      QString rootId, QString folder) {
  return selectFolderItems(
      db, database::libraryItemsUnderFolderFilter(db.libraryItemModel(), rootId, folder));
}

QCoro::Task<std::vector<FolderItem>> queryMissingFolderItems(database::LibraryIndexDatabase& db,
                                                             QString rootId) {
  return selectFolderItems(
      db, database::SqlFilter{"folder_id = ? AND missing_since IS NOT NULL", {rootId}});
}

QCoro::Task<> applyScanChanges(database::LibraryIndexDatabase& db, QDateTime missingMark,
                               ScanChanges changes) {
  auto write = db.transaction([missingMark, changes = std::move(changes)](Session& s) {
    // Deletions go first so that an id both deleted and inserted in one step ends up present.
    database::LibraryIndexDao::deleteLibraryItems(s, changes.deleteIds);
    for (const auto& row : changes.insertRows) {
      s.insert(row, database::InsertMode::insertOrReplace);
    }
    for (const auto& row : changes.updateRows) s.update(row, "id = ?", {row.id.value()});
    // The path and the cleared mark change in one statement, so a moved row needs no entry in
    // clearMissingIds.
    for (const auto& [id, relPath] : changes.moves) {
      s.execute("UPDATE library_item_model SET rel_path = ?, missing_since = NULL WHERE id = ?",
                {relPath, id}, {kItems});
    }
    for (auto chunk : database::chunkList(changes.markMissingIds)) {
      const auto filter = database::inFilter("id", chunk);
      // The time goes in front of the ids because its placeholder stands before the filter's in
      // the statement. It is stored in whole seconds, the unit in which selectFolderItems reads it
      // back.
      database::Params params{missingMark.toSecsSinceEpoch()};
      params.insert(params.end(), filter.params.begin(), filter.params.end());
      // A row keeps the time it was first found missing.
      s.execute("UPDATE library_item_model SET missing_since = ? WHERE " + filter.sql +
                    " AND missing_since IS NULL",
                params, {kItems});
    }
    // Running last, this wins for an id that is in both lists: the row ends up without a mark.
    for (auto chunk : database::chunkList(changes.clearMissingIds)) {
      const auto filter = database::inFilter("id", chunk);
      s.execute("UPDATE library_item_model SET missing_since = NULL WHERE " + filter.sql,
                filter.params, {kItems});
    }
  });
  co_await std::move(write);
}

}  // namespace vellora::library
