/*
 * Queries and changes the library index: its folders, its items and the record of departed
 * content. Several operations come in two forms: one works directly on a Session, so it can be
 * part of a larger unit, and one returns a task that runs the first on the database worker. Id
 * lists of open length are split by chunkList, with one statement per chunk. Many task forms
 * answer an empty input at once, without queuing a unit.
 */
#include "app/database/library_index_dao.h"

#include "app/database/chunk_list.h"

#include <iterator>

namespace vellora::database {
namespace {

const QString kItems = QStringLiteral("library_item_model");

// Wraps a known value in a task, so that a method which otherwise just returns db_.run(...) can
// answer early without being a coroutine itself.
template <typename T>
QCoro::Task<T> readyTask(T value) {
  co_return value;
}

QCoro::Task<> doneTask() {
  co_return;
}

// Rethrowing inside a coroutine stores the exception in the task, so the caller meets it when
// awaiting and not at the call.
template <typename T>
QCoro::Task<T> failed(std::exception_ptr error) {
  std::rethrow_exception(error);
  // Not reached, but it is what makes this function a coroutine.
  co_return T();
}

// With the alias "i" the column "size" becomes "i.size"; without an alias it stays bare.
std::string qualified(const TableHandle& table, std::string_view column) {
  if (table.alias().isEmpty()) return std::string(column);
  return table.alias().toStdString() + "." + std::string(column);
}

}  // namespace

// Splits at the first slash only: "r1/a/b" gives the root "r1" and the folder "a/b". A key without
// a slash has an empty folder, which stands for the whole root.
FolderKey splitFolderKey(const QString& key) {
  const qsizetype slash = key.indexOf(u'/');
  if (slash < 0) return {key, {}};
  return {key.left(slash), key.mid(slash + 1)};
}

SqlFilter libraryItemsUnderFolderFilter(const TableHandle& items, const QString& rootId,
                                        const QString& folder) {
  SqlFilter filter{qualified(items, "folder_id") + " = ?", {rootId}};
  if (folder.isEmpty()) return filter;
  const std::string relPath = qualified(items, "rel_path");
  // LIKE ignores ASCII case; instr() keeps the match to this folder's own spelling, as the
  // file system does.
  filter.sql += " AND " + relPath + " LIKE ? ESCAPE '\\' AND instr(" + relPath + ", ?) = 1";
  // The slash before the wildcard ends the folder name: for "Trip" the pattern "Trip/%" takes
  // "Trip/a.jpg" and "Trip/sub/b.jpg" but not "Trip2/a.jpg". "trip/a.jpg" passes LIKE and is then
  // dropped by instr(). The parameters must keep the order of the placeholders: root, pattern,
  // prefix.
  filter.params.emplace_back(escapeLike(folder) + QStringLiteral("/%"));
  filter.params.emplace_back(folder + u'/');
  return filter;
}

SqlFilter libraryItemIdFilter(std::span<const QString> ids) {
  return inFilter("id", ids);
}

SqlFilter departureAssetFilter(std::span<const QString> ids) {
  return inFilter("asset_id", ids);
}

QCoro::Task<std::vector<LibraryFolderRow>> LibraryIndexDao::queryAllFolders() {
  return db_.run([](Session& s) {
    return s.selectRows<LibraryFolderRow>(
        "SELECT * FROM library_folder_model ORDER BY position ASC, added_at ASC");
  });
}

QCoro::Task<qint64> LibraryIndexDao::insertFolder(LibraryFolderModelCompanion folder) {
  return db_.run([folder = std::move(folder)](Session& s) { return s.insert(folder); });
}

QCoro::Task<qint64> LibraryIndexDao::updateFolder(QString rootId,
                                                  LibraryFolderModelCompanion changes) {
  // The check runs first, here, so that an empty or invalid change touches no worker.
  try {
    checkCompanionIntegrity(changes, WriteKind::update);
  } catch (...) {
    return failed<qint64>(std::current_exception());
  }
  // An UPDATE needs at least one column to set, so a companion with none present is answered with
  // 0 here.
  if (changes.toColumns().empty()) return readyTask<qint64>(0);
  return db_.run([rootId = std::move(rootId), changes = std::move(changes)](Session& s) {
    return s.update(changes, "id = ?", {rootId});
  });
}

// The ids are read before the rows go and in the same transaction, so the returned list matches
// the items that were removed.
QCoro::Task<QStringList> LibraryIndexDao::deleteFolderWithItems(QString rootId) {
  return db_.transaction([rootId = std::move(rootId)](Session& s) {
    QStringList ids;
    for (const ResultRow row :
         s.select("SELECT id FROM library_item_model WHERE folder_id = ?", {rootId})) {
      ids << row.read<QString>(u"id");
    }
    s.execute("DELETE FROM library_item_model WHERE folder_id = ?", {rootId}, {kItems});
    s.execute("DELETE FROM library_folder_model WHERE id = ?", {rootId},
              {QStringLiteral("library_folder_model")});
    return ids;
  });
}

QCoro::Task<std::optional<LibraryItemRow>> LibraryIndexDao::queryLibraryItemById(QString id) {
  return db_.run([id = std::move(id)](Session& s) -> std::optional<LibraryItemRow> {
    auto rows = s.selectRows<LibraryItemRow>("SELECT * FROM library_item_model WHERE id = ?", {id});
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
  });
}

// Rows come back chunk by chunk, not in the order of the ids, and an id without a row is simply
// absent. Callers that need an order or a full match must see to it themselves.
std::vector<LibraryItemRow> LibraryIndexDao::libraryItemsByIds(Session& session,
                                                               const QStringList& ids) {
  std::vector<LibraryItemRow> rows;
  for (auto chunk : chunkList(ids)) {
    const SqlFilter filter = libraryItemIdFilter(chunk);
    std::vector<LibraryItemRow> part = session.selectRows<LibraryItemRow>(
        "SELECT * FROM library_item_model WHERE " + filter.sql, filter.params);
    std::move(part.begin(), part.end(), std::back_inserter(rows));
  }
  return rows;
}

QCoro::Task<std::vector<LibraryItemRow>> LibraryIndexDao::queryLibraryItemsByIds(QStringList ids) {
  // Within one IN list a repeated id yields one row, but repeated across two chunks it would yield
  // two.
  ids.removeDuplicates();
  if (ids.isEmpty()) return readyTask(std::vector<LibraryItemRow>());
  return db_.run([ids = std::move(ids)](Session& s) { return libraryItemsByIds(s, ids); });
}

QCoro::Task<std::vector<LibraryItemRow>> LibraryIndexDao::itemsWithoutThumbnails(
    QStringList rootIds, int limit, std::optional<ThumbnailCursor> after) {
  if (rootIds.isEmpty()) return readyTask(std::vector<LibraryItemRow>());
  return db_.run([rootIds = std::move(rootIds), limit, after = std::move(after)](Session& s) {
    // A library has few roots: one list, not split. The unary "+" keeps the folder and the
    // missing_since indexes out of the plan: either would make SQLite gather a whole root and
    // sort it in a temporary B-tree for every batch, where walking the taken_at index (and
    // sorting only rows that share one taken_at value by id) reads just the batch.
    Params params;
    // Values are bound by position: the root ids first, then the three cursor values if there is a
    // cursor, then the limit. A condition added to the SQL needs its parameter at the matching
    // place.
    for (const QString& id : rootIds) params.emplace_back(id);
    std::string sql =
        "SELECT * FROM library_item_model WHERE thumb_state = 'none' AND +missing_since IS NULL "
        "AND +folder_id IN (" +
        placeholders(std::size_t(rootIds.size())) + ")";
    if (after) {
      // Continues strictly behind the cursor. After (100, "m") the rows (100, "k") and (90, "z")
      // qualify and (100, "p") does not. The first condition is needed too: without it the newer
      // row (110, "a") would pass through id < "m".
      sql += " AND taken_at <= ? AND (taken_at < ? OR id < ?)";
      params.emplace_back(after->takenAt);
      params.emplace_back(after->takenAt);
      params.emplace_back(after->id);
    }
    // The id makes the order total, so items sharing one taken_at are neither skipped nor repeated
    // when a batch ends between them. The cursor condition relies on exactly this order.
    sql += " ORDER BY taken_at DESC, id DESC LIMIT ?";
    params.emplace_back(limit);
    return s.selectRows<LibraryItemRow>(sql, params);
  });
}

void LibraryIndexDao::queryLibraryItemsForEstimate(
    Session& session, const std::function<void(const EstimateItemRow&)>& onRow) {
  // One row object is refilled for every record, so onRow must copy whatever it keeps beyond the
  // call; the task form does so with push_back.
  EstimateItemRow row;
  session.forEachRow(
      "SELECT folder_id, id, rel_path, size, taken_at, kind = 'video' FROM library_item_model "
      "ORDER BY taken_at DESC, id DESC",
      {}, [&](const RowCursor& cursor) {
        // Columns are read by position and must follow the SELECT list. The last one is the
        // comparison with 'video', which SQLite delivers as 0 or 1.
        row.folderId = cursor.text(0);
        row.id = cursor.text(1);
        row.relPath = cursor.text(2);
        row.size = cursor.integer(3);
        row.takenAt = cursor.integer(4);
        row.isVideo = cursor.integer(5) != 0;
        onRow(row);
      });
}

QCoro::Task<std::vector<EstimateItemRow>> LibraryIndexDao::queryLibraryItemsForEstimate() {
  return db_.run([](Session& s) {
    std::vector<EstimateItemRow> rows;
    queryLibraryItemsForEstimate(s, [&rows](const EstimateItemRow& row) { rows.push_back(row); });
    return rows;
  });
}

void LibraryIndexDao::setThumbStates(Session& session, const ThumbStates& states) {
  // One transaction for the whole batch: a failure undoes the earlier updates as well. An id
  // without a row changes nothing and is no error.
  session.transaction([&] {
    for (const auto& [id, state] : states) {
      session.execute("UPDATE library_item_model SET thumb_state = ? WHERE id = ?", {state, id},
                      {kItems});
    }
  });
}

QCoro::Task<> LibraryIndexDao::setThumbStates(ThumbStates states) {
  if (states.empty()) return doneTask();
  return db_.run([states = std::move(states)](Session& s) { setThumbStates(s, states); });
}

void LibraryIndexDao::insertLibraryItems(Session& session,
                                         const std::vector<LibraryItemRow>& rows) {
  session.transaction([&] {
    // A row that conflicts with a stored one replaces it whole. Nothing of the old row is merged
    // in, so the caller must supply the thumb_state it wants to keep.
    for (const LibraryItemRow& row : rows) session.insertRow(row, InsertMode::insertOrReplace);
  });
}

QCoro::Task<> LibraryIndexDao::insertLibraryItems(std::vector<LibraryItemRow> rows) {
  if (rows.empty()) return doneTask();
  return db_.run([rows = std::move(rows)](Session& s) { insertLibraryItems(s, rows); });
}

// Opens no transaction of its own. With more than one chunk, a failure leaves the earlier chunks
// deleted unless the caller holds a transaction, as deleteLibraryItemsInTransaction does.
void LibraryIndexDao::deleteLibraryItems(Session& session, const QStringList& ids) {
  for (auto chunk : chunkList(ids)) {
    const SqlFilter filter = libraryItemIdFilter(chunk);
    session.execute("DELETE FROM library_item_model WHERE " + filter.sql, filter.params, {kItems});
  }
}

QCoro::Task<> LibraryIndexDao::deleteLibraryItemsInTransaction(QStringList ids) {
  return db_.transaction([ids = std::move(ids)](Session& s) { deleteLibraryItems(s, ids); });
}

QCoro::Task<> LibraryIndexDao::resetReadyThumbnails() {
  return db_.run([](Session& s) {
    // Only 'ready' goes back to 'none', which makes those items eligible for
    // itemsWithoutThumbnails again; items in other states are left alone.
    s.execute("UPDATE library_item_model SET thumb_state = 'none' WHERE thumb_state = 'ready'", {},
              {kItems});
  });
}

QCoro::Task<ThumbnailCounts> LibraryIndexDao::thumbnailCounts() {
  return db_.run([](Session& s) {
    const Rows rows = s.select(
        "SELECT COUNT(*) AS total, SUM(CASE WHEN thumb_state <> 'none' THEN 1 ELSE 0 END) AS done "
        "FROM library_item_model");
    ThumbnailCounts counts;
    if (rows.empty()) return counts;
    counts.total = rows[0].readOptional<qint64>(u"total").value_or(0);
    // SUM over an empty table is NULL, where COUNT gives 0, hence the optional read.
    counts.done = rows[0].readOptional<qint64>(u"done").value_or(0);
    return counts;
  });
}

void LibraryIndexDao::recordDepartures(Session& session, const ContentSizes& sizes,
                                       const QDateTime& departedAt, const ContentItems& items) {
  // All entries share one departure time and are stored together or not at all.
  session.transaction([&] {
    for (const auto& [contentId, size] : sizes) {
      LibraryDepartureModelCompanion c;
      c.contentId = contentId;
      c.size = size;
      // Written even when NULL: a replaced row loses an earlier link.
      const auto it = items.constFind(contentId);
      c.assetId = it != items.constEnd() ? std::optional<QString>(it.value()) : std::nullopt;
      c.departedAt = departedAt;
      session.insert(c, InsertMode::insertOrReplace);
    }
  });
}

QCoro::Task<> LibraryIndexDao::recordDepartures(ContentSizes sizes, QDateTime departedAt,
                                                ContentItems items) {
  if (sizes.empty()) return doneTask();
  return db_.run([sizes = std::move(sizes), departedAt, items = std::move(items)](Session& s) {
    recordDepartures(s, sizes, departedAt, items);
  });
}

void LibraryIndexDao::clearDepartureAssetLinks(Session& session, const QStringList& itemIds) {
  session.transaction([&] {
    for (auto chunk : chunkList(itemIds)) {
      const SqlFilter filter = departureAssetFilter(chunk);
      // Only the link is cleared; the departure row stays, with its size and time.
      session.execute("UPDATE library_departure_model SET asset_id = NULL WHERE " + filter.sql,
                      filter.params, {QStringLiteral("library_departure_model")});
    }
  });
}

QCoro::Task<> LibraryIndexDao::clearDepartureAssetLinks(QStringList itemIds) {
  if (itemIds.isEmpty()) return doneTask();
  return db_.run(
      [itemIds = std::move(itemIds)](Session& s) { clearDepartureAssetLinks(s, itemIds); });
}

QCoro::Task<qint64> LibraryIndexDao::sumLibraryItemBytes(std::optional<QString> rootId,
                                                         QString folder) {
  SqlFilter filter;
  // Without a root the filter stays empty and the whole table is summed; a folder given alone has
  // no effect.
  if (rootId) filter = libraryItemsUnderFolderFilter(db_.libraryItemModel(), *rootId, folder);
  return db_.run([filter = std::move(filter)](Session& s) {
    std::string sql = "SELECT SUM(size) FROM library_item_model";
    if (!filter.sql.empty()) sql += " WHERE " + filter.sql;
    const std::optional<DbValue> sum = s.selectValue(sql, filter.params);
    // SUM over no matching rows is NULL, which is reported as 0 bytes.
    return sum && !sum->isNull() ? sum->toInteger() : qint64(0);
  });
}

// No key means the whole library, "r1" one root, and "r1/a" the items below folder "a" of that
// root.
QCoro::Task<qint64> LibraryIndexDao::totalBytesFor(std::optional<QString> folderKey) {
  if (!folderKey) return sumLibraryItemBytes();
  const FolderKey key = splitFolderKey(*folderKey);
  return sumLibraryItemBytes(key.rootId, key.folder);
}

qint64 LibraryIndexDao::sumLibraryItemBytesOfIds(Session& session, const QStringList& ids) {
  qint64 total = 0;
  for (auto chunk : chunkList(ids)) {
    const SqlFilter filter = libraryItemIdFilter(chunk);
    const std::optional<DbValue> sum = session.selectValue(
        "SELECT SUM(size) FROM library_item_model WHERE " + filter.sql, filter.params);
    // A chunk whose ids match no row sums to NULL and adds nothing: partial sums of 700 and NULL
    // give 700.
    if (sum && !sum->isNull()) total += sum->toInteger();
  }
  return total;
}

QCoro::Task<qint64> LibraryIndexDao::sumLibraryItemBytesOfIds(QStringList ids) {
  if (ids.isEmpty()) co_return 0;
  auto summing =
      db_.run([ids = std::move(ids)](Session& s) { return sumLibraryItemBytesOfIds(s, ids); });
  co_return co_await std::move(summing);
}

QCoro::Task<bool> LibraryIndexDao::folderHasItems(QString rootId) {
  return db_.run([rootId = std::move(rootId)](Session& s) {
    // The presence of a row is the answer, not its value; LIMIT 1 lets the search stop at the
    // first item.
    return s.selectValue("SELECT 1 FROM library_item_model WHERE folder_id = ? LIMIT 1", {rootId})
        .has_value();
  });
}

}  // namespace vellora::database
