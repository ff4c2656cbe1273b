/*
 * Builds and runs the reads of the library_item_model table. The query builders only put together
 * SQL text and its values, the select functions run such a query in a session they are given, and
 * the coroutines hand that work to the database through `run`. Paging works either by counting off
 * rows or by continuing after the last row seen.
 */
#include "app/library/library_index_queries.h"

#include "app/database/sql_filter.h"

namespace vellora::library {

using database::LibraryItemRow;
using database::Session;

QCoro::Task<int> countLibraryItems(database::LibraryIndexDatabase& db) {
  return db.run([](Session& s) {
    const std::optional<database::DbValue> count =
        s.selectValue("SELECT COUNT(id) FROM library_item_model");
    return count ? int(count->toInteger()) : 0;
  });
}

namespace {

// Both arguments become part of the statement as they are, so values have to go in as parameters
// instead.
std::string orderedRows(std::string_view columns, std::string_view rest) {
  return "SELECT " + std::string(columns) + " FROM library_item_model " + std::string(rest);
}

}  // namespace

// Positions 2000 to 3000 become LIMIT 1000 OFFSET 2000. A reversed range asks for 0 rows rather
// than a negative number.
LibraryQuery listedRowsPageQuery(std::string_view columns, int start, int end) {
  return {orderedRows(columns, "ORDER BY taken_at DESC, id DESC LIMIT ? OFFSET ?"),
          {qint64(std::max(0, end - start)), qint64(std::max(0, start))}};
}

// The id settles ties within one second: after the cursor (1000, "m"), a row at 1000 with id "k"
// still comes, one with id "z" does not, and rows at 999 all qualify. The numbered placeholders
// let the time be bound once though it is compared twice.
LibraryQuery listedRowsAfterQuery(std::string_view columns,
                                  const std::optional<LibraryPageCursor>& after, int limit) {
  if (!after) {
    return {orderedRows(columns, "ORDER BY taken_at DESC, id DESC LIMIT ?"), {qint64(limit)}};
  }
  // "taken_at <= ?" on its own lets the taken_at index start the walk at the cursor.
  return {orderedRows(columns,
                      "WHERE taken_at <= ?1 AND (taken_at < ?1 OR id < ?2) "
                      "ORDER BY taken_at DESC, id DESC LIMIT ?3"),
          {after->takenAtSecs, after->id, qint64(limit)}};
}

// Adds conditions and values side by side: the placeholders are filled by position, so each value
// must be appended in the order its `?` enters the text, after those of the folder filter.
LibraryQuery folderRowsInPathOrderQuery(std::string_view columns, database::SqlFilter underFolder,
                                        const QString& folder,
                                        const std::optional<QString>& afterPath, int limit,
                                        int offset) {
  LibraryQuery q{orderedRows(columns, "WHERE " + underFolder.sql), std::move(underFolder.params)};
  // The paths that begin with "folder/" (the ones the filter keeps) lie between "folder/" and
  // "folder0" ('0' follows '/') in the index's byte order. One lower bound only: given two,
  // the index would start at the folder's first row on every page.
  if (afterPath) {
    // Strictly greater, so that the last row of the page before is not read again.
    q.sql += " AND rel_path > ?";
    q.params.emplace_back(*afterPath);
  } else if (!folder.isEmpty()) {
    q.sql += " AND rel_path >= ?";
    q.params.emplace_back(folder + u'/');
  }
  // Needed with either lower bound, as it ends the walk at the folder's last path. For "a/b" the
  // range runs from "a/b/" up to "a/b0", which takes in "a/b/x" and leaves out "a/b-old/x" and
  // "a/b1/x".
  if (!folder.isEmpty()) {
    q.sql += " AND rel_path < ?";
    q.params.emplace_back(folder + u'0');
  }
  q.sql += " ORDER BY rel_path LIMIT ?";
  q.params.emplace_back(qint64(std::max(0, limit)));
  // A path to continue from already marks the place; an offset on top of it would skip unread
  // rows.
  if (!afterPath && offset > 0) {
    q.sql += " OFFSET ?";
    q.params.emplace_back(qint64(offset));
  }
  return q;
}

// Has no ORDER BY, so callers cannot rely on the order of the rows, and an id without a row simply
// yields nothing.
LibraryQuery listedRowsWithIdsQuery(std::string_view columns, std::span<const QString> ids) {
  const database::SqlFilter filter = database::inFilter("id", ids);
  return {orderedRows(columns, "WHERE " + filter.sql), filter.params};
}

database::Rows selectListedRowsPage(Session& s, std::string_view columns, int start, int end) {
  const LibraryQuery q = listedRowsPageQuery(columns, start, end);
  return s.select(q.sql, q.params);
}

database::Rows selectListedRowsAfter(Session& s, std::string_view columns,
                                     const std::optional<LibraryPageCursor>& after, int limit) {
  const LibraryQuery q = listedRowsAfterQuery(columns, after, limit);
  return s.select(q.sql, q.params);
}

// Selects every column because each result is turned into a whole LibraryItemRow.
std::vector<LibraryItemRow> selectLibraryItemsPage(Session& s, int start, int end) {
  const database::Rows rows = selectListedRowsPage(s, "*", start, end);
  std::vector<LibraryItemRow> out;
  out.reserve(rows.size());
  for (const database::ResultRow r : rows) out.push_back(LibraryItemRow::fromRow(r));
  return out;
}

QCoro::Task<std::vector<LibraryItemRow>> queryLibraryItemsPage(database::LibraryIndexDatabase& db,
                                                               int start, int end) {
  return db.run([start, end](Session& s) { return selectLibraryItemsPage(s, start, end); });
}

std::vector<LibraryItemRow> selectLibraryItemsAfter(Session& s,
                                                    const std::optional<LibraryPageCursor>& after,
                                                    int limit) {
  const database::Rows rows = selectListedRowsAfter(s, "*", after, limit);
  std::vector<LibraryItemRow> out;
  out.reserve(rows.size());
  for (const database::ResultRow r : rows) out.push_back(LibraryItemRow::fromRow(r));
  return out;
}

QCoro::Task<std::vector<LibraryItemRow>> queryLibraryItemsAfter(
    database::LibraryIndexDatabase& db, std::optional<LibraryPageCursor> after, int limit) {
  // The cursor is moved into the closure, which then does not depend on the parameter of this
  // function.
  return db.run([after = std::move(after), limit](Session& s) {
    return selectLibraryItemsAfter(s, after, limit);
  });
}

// Reads four columns instead of whole rows, since the result covers the entire table in one
// vector.
QCoro::Task<std::vector<LibraryItemPath>> queryAllItemPaths(database::LibraryIndexDatabase& db) {
  return db.run([](Session& s) {
    std::vector<LibraryItemPath> out;
    const database::Rows rows =
        s.select("SELECT folder_id, id, rel_path, taken_at FROM library_item_model");
    out.reserve(rows.size());
    for (const database::ResultRow row : rows) {
      // The values must follow the field order of LibraryItemPath; the first three are all
      // strings, so a swap would still compile.
      out.push_back({row.read<QString>(u"folder_id"), row.read<QString>(u"id"),
                     row.read<QString>(u"rel_path"), row.read<QDateTime>(u"taken_at")});
    }
    return out;
  });
}

}  // namespace vellora::library
