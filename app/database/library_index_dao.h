#pragma once

#include "app/database/library_index_database.h"
#include "app/database/sql_filter.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vellora::database {

// Thumbnail states to write, item id to state ("none", "ready", "unsupported"), in order.
using ThumbStates = std::vector<std::pair<QString, QString>>;
// How far thumbnail generation has come: every item, and the items whose state is no longer
// "none".
struct ThumbnailCounts {
  qint64 total = 0;
  qint64 done = 0;
  bool operator==(const ThumbnailCounts&) const = default;
};
// Where a walk over the items in libraryItemOrder has come to: the order key of its last row.
struct ThumbnailCursor {
  QDateTime takenAt;
  QString id;
  static ThumbnailCursor of(const LibraryItemRow& row) { return {row.takenAt, row.id}; }
  bool operator==(const ThumbnailCursor&) const = default;
};
// Content id to size in bytes, in order.
using ContentSizes = std::vector<std::pair<QString, qint64>>;
// Content id to the id of the library item that still holds the file.
using ContentItems = QHash<QString, QString>;

// One library item as the backup estimate reads it.
struct EstimateItemRow {
  QString folderId;
  QString id;
  QString relPath;
  qint64 size = 0;
  qint64 takenAt = 0;  // seconds since the epoch, as stored
  bool isVideo = false;
  bool operator==(const EstimateItemRow&) const = default;
};

// A folder selection of the views: "<root id>" or "<root id>/<relative folder>".
struct FolderKey {
  QString rootId;
  QString folder;  // empty for the whole root
};
// Splits a folder key at its first "/".
FolderKey splitFolderKey(const QString& key);

// The items of a root (folder empty), or of every depth below one of its folders. `items`
// may carry an alias; its columns are then qualified with it. The folder is escaped for
// LIKE, and the match is case-sensitive, so "a_b" selects neither "axb/..." nor "a_bc/..."
// nor "A_B/...".
SqlFilter libraryItemsUnderFolderFilter(const TableHandle& items, const QString& rootId,
                                        const QString& folder);
// id IN (...) and asset_id IN (...) over at most 500 ids (split longer lists with chunkList).
SqlFilter libraryItemIdFilter(std::span<const QString> ids);
SqlFilter departureAssetFilter(std::span<const QString> ids);

// The operations of the library services on the library index: folder roots, items,
// thumbnail states, departures and the byte totals of folder selections.
//
// Holds a reference to the database, which must outlive it; keeps no state of its own.
// Every operation is asynchronous: call it from the app's event loop and await the task,
// which completes when the SQL has run, with the database's errors unchanged. Writes
// announce their tables (library_folder_model, library_item_model,
// library_departure_model), so watched queries over them run again. Multi-statement
// operations are atomic.
//
// The static functions are the same work on a Session, for callers that run them inside a
// transaction of their own (they join it).
class LibraryIndexDao {
 public:
  explicit LibraryIndexDao(LibraryIndexDatabase& db) : db_(db) {}
  LibraryIndexDao(const LibraryIndexDao&) = delete;
  LibraryIndexDao& operator=(const LibraryIndexDao&) = delete;

  LibraryIndexDatabase& database() const { return db_; }

  // --- Folder roots.
  // Every folder row by position, then added time.
  QCoro::Task<std::vector<LibraryFolderRow>> queryAllFolders();
  // A plain INSERT (a second row with the same id fails); answers the new row id.
  QCoro::Task<qint64> insertFolder(LibraryFolderModelCompanion folder);
  // Writes the present fields of `changes` to the root's row; answers the rows changed
  // (0 or 1). With no present field nothing runs and the answer is 0.
  QCoro::Task<qint64> updateFolder(QString rootId, LibraryFolderModelCompanion changes);
  // Removes the root's items and its folder row in one transaction; answers the ids of the
  // removed items (in the order read).
  QCoro::Task<QStringList> deleteFolderWithItems(QString rootId);

  // --- Items.
  QCoro::Task<std::optional<LibraryItemRow>> queryLibraryItemById(QString id);
  // The whole rows of those ids (each once; ids without a row are skipped), 500 ids to a
  // query, in no particular order.
  QCoro::Task<std::vector<LibraryItemRow>> queryLibraryItemsByIds(QStringList ids);
  static std::vector<LibraryItemRow> libraryItemsByIds(Session& session, const QStringList& ids);
  // Items of the roots still waiting for a thumbnail (thumb_state "none", not missing),
  // newest capture first (taken_at, then id, descending), at most `limit`; with `after`, only
  // those that come after that row in this order. No roots: no query.
  //
  // A pass reads its batches by handing in the last row of the one before: each batch walks
  // the taken_at index on from there, and no batch sorts a root's rows again.
  QCoro::Task<std::vector<LibraryItemRow>> itemsWithoutThumbnails(
      QStringList rootIds, int limit, std::optional<ThumbnailCursor> after = std::nullopt);
  // Writes each state into its row's thumb_state, all or none. Unknown ids change nothing.
  QCoro::Task<> setThumbStates(ThumbStates states);
  static void setThumbStates(Session& session, const ThumbStates& states);
  // Writes whole rows back, insert-or-replace, all or none (a row whose root and relative
  // path belong to another row replaces that row).
  QCoro::Task<> insertLibraryItems(std::vector<LibraryItemRow> rows);
  static void insertLibraryItems(Session& session, const std::vector<LibraryItemRow>& rows);
  // Deletes the rows of the ids, 500 to a statement, all or none.
  QCoro::Task<> deleteLibraryItemsInTransaction(QStringList ids);
  static void deleteLibraryItems(Session& session, const QStringList& ids);
  // Sets thumb_state "none" on every "ready" row.
  QCoro::Task<> resetReadyThumbnails();
  // All items, and those whose thumb_state is not "none", in one query.
  QCoro::Task<ThumbnailCounts> thumbnailCounts();

  // Every item row (folder_id, id, rel_path, size, taken_at, kind = "video"), newest capture
  // first (taken_at, then id, descending). The Session form hands each row to `onRow` while
  // the query runs, so a million rows are never held at once; `onRow` runs on the worker and
  // must not run statements.
  QCoro::Task<std::vector<EstimateItemRow>> queryLibraryItemsForEstimate();
  static void queryLibraryItemsForEstimate(
      Session& session, const std::function<void(const EstimateItemRow&)>& onRow);

  // --- Departures.
  // One row per content id (insert-or-replace, all or none): its size, `departedAt`, and
  // asset_id from `items` or NULL (so a later record clears an earlier link). An empty
  // `sizes` writes nothing.
  QCoro::Task<> recordDepartures(ContentSizes sizes, QDateTime departedAt, ContentItems items = {});
  static void recordDepartures(Session& session, const ContentSizes& sizes,
                               const QDateTime& departedAt, const ContentItems& items);
  // Unlinks the departure rows that name these items (asset_id set to NULL), 500 ids to a
  // statement, all or none. No ids: nothing runs.
  QCoro::Task<> clearDepartureAssetLinks(QStringList itemIds);
  static void clearDepartureAssetLinks(Session& session, const QStringList& itemIds);

  // --- Byte totals (missing items count too).
  // SUM(size) of every item, or of the selection of a root and folder; 0 when none.
  QCoro::Task<qint64> sumLibraryItemBytes(std::optional<QString> rootId = std::nullopt,
                                          QString folder = {});
  // The total of a folder key's selection, or of every item for none.
  QCoro::Task<qint64> totalBytesFor(std::optional<QString> folderKey);
  // SUM(size) of the items with these ids, one query per 500 ids, added up; an id without a
  // row adds 0. No ids: no query, 0.
  QCoro::Task<qint64> sumLibraryItemBytesOfIds(QStringList ids);
  static qint64 sumLibraryItemBytesOfIds(Session& session, const QStringList& ids);

  // --- Root checks.
  // Whether the root has at least one item row (missing items count too); reads one row.
  QCoro::Task<bool> folderHasItems(QString rootId);

 private:
  LibraryIndexDatabase& db_;
};

}  // namespace vellora::database
