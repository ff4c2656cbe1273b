#pragma once

#include "app/database/library_index_database.h"
#include "app/database/sql_filter.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellora::library {

// Where a page of items in library order (taken_at, then id, descending) continues: just
// after the row with this taken_at (whole seconds since the epoch) and id.
struct LibraryPageCursor {
  qint64 takenAtSecs = 0;
  QString id;
  bool operator==(const LibraryPageCursor&) const = default;
};

// What the folder tree counts of one item.
struct LibraryItemPath {
  QString folderId;
  QString id;
  QString relPath;
  QDateTime takenAt;
  bool operator==(const LibraryItemPath&) const = default;
};

// The reads behind the in-memory index and the folder tree. Each runs one statement on the
// database's worker and passes its errors on; the database must outlive the task.

// How many item rows there are.
QCoro::Task<int> countLibraryItems(database::LibraryIndexDatabase& db);
// The rows from position `start` to `end` (exclusive) in library order.
QCoro::Task<std::vector<database::LibraryItemRow>> queryLibraryItemsPage(
    database::LibraryIndexDatabase& db, int start, int end);
// At most `limit` rows in library order that come after `after` (from the first row when
// none). Through the taken_at index, so that reading a whole library page by page takes
// time in proportion to its size, where counting off each page's start would not.
QCoro::Task<std::vector<database::LibraryItemRow>> queryLibraryItemsAfter(
    database::LibraryIndexDatabase& db, std::optional<LibraryPageCursor> after, int limit);
// A statement with its values.
struct LibraryQuery {
  std::string sql;
  database::Params params;
};
// The two reads of `columns` (constant SQL, "*" for all) of the rows in library order,
// counted off or read on from a cursor, and the read of the rows with some ids (at most 500).
LibraryQuery listedRowsPageQuery(std::string_view columns, int start, int end);
LibraryQuery listedRowsAfterQuery(std::string_view columns,
                                  const std::optional<LibraryPageCursor>& after, int limit);
LibraryQuery listedRowsWithIdsQuery(std::string_view columns, std::span<const QString> ids);
// At most `limit` rows of `columns` under a folder in the order of their relative paths:
// those after `afterPath` (the last path of the page before) when given, else those from
// position `offset`. `underFolder` is the folder's filter (libraryItemsUnderFolderFilter)
// for `folder`, the relative folder ("" for the whole root). The rows come in the order of
// the root-and-path index, which walks only the folder's own rows and reads on from a path
// without counting off what came before, so that a folder of any size is read page by page
// in time in proportion to its size.
LibraryQuery folderRowsInPathOrderQuery(std::string_view columns, database::SqlFilter underFolder,
                                        const QString& folder,
                                        const std::optional<QString>& afterPath, int limit,
                                        int offset);
// The first two inside a unit of work of the database's worker.
database::Rows selectListedRowsPage(database::Session& session, std::string_view columns, int start,
                                    int end);
database::Rows selectListedRowsAfter(database::Session& session, std::string_view columns,
                                     const std::optional<LibraryPageCursor>& after, int limit);
// The same as whole rows.
std::vector<database::LibraryItemRow> selectLibraryItemsPage(database::Session& session, int start,
                                                             int end);
std::vector<database::LibraryItemRow> selectLibraryItemsAfter(
    database::Session& session, const std::optional<LibraryPageCursor>& after, int limit);
// Root, id, relative path and capture time of every item row, in no particular order.
QCoro::Task<std::vector<LibraryItemPath>> queryAllItemPaths(database::LibraryIndexDatabase& db);

}  // namespace vellora::library
