#include "app/library/library_index_queries.h"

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

QCoro::Task<std::vector<LibraryItemRow>> queryLibraryItemsPage(database::LibraryIndexDatabase& db,
                                                               int start, int end) {
  return db.run([start, end](Session& s) {
    return s.selectRows<LibraryItemRow>(
        "SELECT * FROM library_item_model ORDER BY taken_at DESC, id DESC LIMIT ? OFFSET ?",
        {qint64(std::max(0, end - start)), qint64(std::max(0, start))});
  });
}

QCoro::Task<std::vector<LibraryItemRow>> queryLibraryItemsAfter(
    database::LibraryIndexDatabase& db, std::optional<LibraryPageCursor> after, int limit) {
  return db.run([after = std::move(after), limit](Session& s) {
    if (!after) {
      return s.selectRows<LibraryItemRow>(
          "SELECT * FROM library_item_model ORDER BY taken_at DESC, id DESC LIMIT ?",
          {qint64(limit)});
    }
    // "taken_at <= ?" on its own lets the taken_at index start the walk at the cursor.
    return s.selectRows<LibraryItemRow>(
        "SELECT * FROM library_item_model WHERE taken_at <= ?1 AND (taken_at < ?1 OR id < ?2) "
        "ORDER BY taken_at DESC, id DESC LIMIT ?3",
        {after->takenAtSecs, after->id, qint64(limit)});
  });
}

QCoro::Task<std::vector<LibraryItemPath>> queryAllItemPaths(database::LibraryIndexDatabase& db) {
  return db.run([](Session& s) {
    std::vector<LibraryItemPath> out;
    const database::Rows rows =
        s.select("SELECT folder_id, id, rel_path, taken_at FROM library_item_model");
    out.reserve(rows.size());
    for (const database::ResultRow row : rows) {
      out.push_back({row.read<QString>(u"folder_id"), row.read<QString>(u"id"),
                     row.read<QString>(u"rel_path"), row.read<QDateTime>(u"taken_at")});
    }
    return out;
  });
}

}  // namespace vellora::library
