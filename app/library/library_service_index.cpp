/*
 * Turns rows of the library index into the media entries that the views show, and answers counts
 * and sizes. Page and id queries read a fixed column list by position into a light row of views,
 * from which an entry maker builds each item on the database's worker. A single row already in
 * hand takes the same path on the caller's thread, and only that path records the item's root and
 * missing mark in the service. Pages can continue from a cursor or a last path instead of counting
 * rows off again.
 */
#include "app/database/chunk_list.h"
#include "app/database/library_index_dao.h"
#include "app/library/index_item_list.h"
#include "app/library/item_listing.h"
#include "app/library/item_rows.h"
#include "app/library/library_index_queries.h"
#include "app/library/library_service.h"
#include "app/library/media_entry.h"

#include <string>
#include <string_view>

namespace vellora::library {

namespace {

// What the listing reads of a row, as UTF-8 and numbers.
struct ListedRow {
  // The texts are views that own nothing: they point into the cursor's current row or into the
  // byte arrays of itemFromRow, so a ListedRow must be used up before either goes away.
  std::string_view id;
  std::string_view folderId;
  std::string_view relPath;
  qint64 modifiedAtSecs = 0;
  qint64 takenAtSecs = 0;
  std::optional<qint64> tzOffsetMin;
  std::optional<qint64> width;
  std::optional<qint64> height;
  std::optional<qint64> orientation;
  std::optional<qint64> durationMs;
  std::optional<std::string_view> mime;
  std::string_view kind;
  bool missing = false;
};

// Those columns, in this order, for the pages of the index.
constexpr std::string_view kListedColumns =
    "id, folder_id, rel_path, modified_at, taken_at, tz_offset_min, width, height, orientation, "
    "duration_ms, mime, kind, missing_since";

// Keeps a null cell apart from a stored 0, which matters for the zone offset: 0 is a known zone,
// null is none.
std::optional<qint64> optionalInteger(const database::RowCursor& r, int column) {
  return r.isNull(column) ? std::nullopt : std::optional<qint64>(r.integer(column));
}

// By position and in place: a page is read without a name lookup per cell, without a text
// per cell, and without making date-times of columns the listing only compares.
ListedRow listedRow(const database::RowCursor& r) {
  // The numbers are positions in kListedColumns; a column added or moved there must be moved here
  // too, as nothing checks the match.
  ListedRow row;
  row.id = r.utf8(0);
  row.folderId = r.utf8(1);
  row.relPath = r.utf8(2);
  row.modifiedAtSecs = r.integer(3);
  row.takenAtSecs = r.integer(4);
  row.tzOffsetMin = optionalInteger(r, 5);
  row.width = optionalInteger(r, 6);
  row.height = optionalInteger(r, 7);
  row.orientation = optionalInteger(r, 8);
  row.durationMs = optionalInteger(r, 9);
  if (!r.isNull(10)) row.mime = r.utf8(10);
  row.kind = r.utf8(11);
  row.missing = !r.isNull(12);
  return row;
}

std::string_view view(const QByteArray& bytes) {
  return {bytes.constData(), std::size_t(bytes.size())};
}

// Makes items of rows. Touches nothing else, so it may run on the database's worker; one
// per read, on one thread at a time.
class EntryMaker {
 public:
  // The row's views need to live only until this returns for the sources used here, as the entry
  // is built from the parts at the end.
  MediaEntry make(const ListedRow& row) {
    MediaEntry::Parts p;
    p.key = row.id;
    const std::size_t slash = row.relPath.rfind('/');
    // "2024/trip/a.jpg" gives "a.jpg"; a file at the root's top has no slash and keeps its whole
    // path as name.
    p.name = slash == std::string_view::npos ? row.relPath : row.relPath.substr(slash + 1);
    const qint64 orientation = row.orientation.value_or(1);
    const int width = int(row.width.value_or(0));
    const int height = int(row.height.value_or(0));
    // Width and height are stored as in the file and swapped for display: 4000 x 3000 with
    // orientation 6 becomes 3000 x 4000. No orientation counts as 1, which swaps nothing, and an
    // unknown size stays 0.
    const bool turned = orientation >= 5 && orientation <= 8;  // a quarter turn
    p.width = turned ? height : width;
    p.height = turned ? width : height;
    // Any kind other than "video" is treated as an image, and then a recorded duration is ignored.
    p.kind = row.kind == "video" ? MediaKind::video : MediaKind::image;
    if (p.kind == MediaKind::video) p.durationMs = row.durationMs.value_or(0);
    p.takenMs = times_.takenMs(row.takenAtSecs, row.tzOffsetMin);
    // The exact capture time is given only along with its zone; seconds become milliseconds, so
    // 1700000000 is passed on as 1700000000000.
    if (row.tzOffsetMin) {
      p.takenAtMs = row.takenAtSecs * 1000;
      p.tzOffsetMin = int(*row.tzOffsetMin);
    }
    // No zone, yet a capture time of its own: the file's metadata gave a time without a zone.
    p.isFloatingTime = !row.tzOffsetMin && row.takenAtSecs != row.modifiedAtSecs;
    p.isScreenshot = p.kind != MediaKind::video && isScreenshotName(p.name);
    if (row.mime) p.mime = internText(InternedKind::mime, *row.mime);
    p.root = internText(InternedKind::root, row.folderId);
    p.isMissing = row.missing;
    return MediaEntry::fromParts(p, packer_);
  }

 private:
  // Both helpers are kept for a whole read and are used by every make() without a lock, hence one
  // maker per read.
  TextPacker packer_;
  TakenTimes times_;
};

}  // namespace

MediaEntry LibraryService::itemFromRow(const database::LibraryItemRow& row) {
  noteItem(row.id, row.folderId, row.missingSince.has_value());
  // These byte arrays own the UTF-8 text behind the views in `listed`, so they must stay alive
  // until make() has returned.
  const QByteArray id = row.id.toUtf8();
  const QByteArray folderId = row.folderId.toUtf8();
  const QByteArray relPath = row.relPath.toUtf8();
  const QByteArray mime = row.mime ? row.mime->toUtf8() : QByteArray();
  const QByteArray kind = row.kind.toUtf8();
  ListedRow listed;
  listed.id = view(id);
  listed.folderId = view(folderId);
  listed.relPath = view(relPath);
  listed.modifiedAtSecs = database::secondsSinceEpoch(row.modifiedAt);
  listed.takenAtSecs = database::secondsSinceEpoch(row.takenAt);
  listed.tzOffsetMin = row.tzOffsetMin;
  listed.width = row.width;
  listed.height = row.height;
  listed.orientation = row.orientation;
  listed.durationMs = row.durationMs;
  // Set only for a row with a type, so that a missing one stays none instead of becoming an empty
  // text.
  if (row.mime) listed.mime = view(mime);
  listed.kind = view(kind);
  listed.missing = row.missingSince.has_value();
  EntryMaker maker;
  return maker.make(listed);
}

// Both records are keyed by item id and overwritten by the latest row, so a file that is found
// again loses its missing mark here. The page readers do not call this: they run on the worker,
// and these members belong to the UI thread.
void LibraryService::noteItem(const QString& id, const QString& folderId, bool missing) {
  itemFolders_.insert(id, folderId);
  if (missing) {
    missingItemIds_.insert(id);
  } else {
    missingItemIds_.remove(id);
  }
}

QCoro::Task<int> LibraryService::countItems() {
  return countLibraryItems(db_);
}

QCoro::Task<std::vector<MediaEntry>> LibraryService::queryPage(int start, int end) {
  auto reading = queryPage(start, end, std::nullopt);
  Page page = co_await std::move(reading);
  co_return std::move(page.items);
}

QCoro::Task<LibraryService::Page> LibraryService::queryPage(
    int start, int end, std::optional<LibraryPageCursor> after) {
  // The rows become items on the database's worker, so that this thread is free to merge the
  // page before while the worker reads.
  return db_.run([start, end, after = std::move(after)](database::Session& s) {
    // With a cursor, or at the very start, the query needs only a row limit: 200 to 300 with a
    // cursor reads 100 rows after it. Without one, a later start has to be counted off by
    // position.
    const LibraryQuery query =
        after || start <= 0 ? listedRowsAfterQuery(kListedColumns, after, std::max(0, end - start))
                            : listedRowsPageQuery(kListedColumns, start, end);
    Page page;
    page.items.reserve(std::size_t(std::max(0, end - start)));
    EntryMaker maker;
    // The last row's id is copied, since its view does not outlast the cursor's row; it becomes a
    // QString once per page, not once per row.
    std::string lastId;
    qint64 lastTakenAt = 0;
    s.forEachRow(query.sql, query.params, [&](const database::RowCursor& r) {
      const ListedRow row = listedRow(r);
      page.items.push_back(maker.make(row));
      lastId = row.id;
      lastTakenAt = row.takenAtSecs;
    });
    // The cursor holds time and id together, because several items can share the same second. An
    // empty page leaves it unset, which tells the caller that there is nothing to go on from.
    if (!page.items.empty()) {
      page.last = LibraryPageCursor{lastTakenAt, QString::fromStdString(lastId)};
    }
    return page;
  });
}

QCoro::Task<std::vector<MediaEntry>> LibraryService::queryFolderPage(QString folderKey, int start,
                                                                     int end) {
  auto reading = queryFolderPage(std::move(folderKey), start, end, std::nullopt);
  FolderPage page = co_await std::move(reading);
  co_return std::move(page.items);
}

QCoro::Task<LibraryService::FolderPage> LibraryService::queryFolderPage(
    QString folderKey, int start, int end, std::optional<QString> afterPath) {
  const database::FolderKey key = database::splitFolderKey(folderKey);
  // The query is built on the calling thread, before the job is queued, and moved into the job, so
  // the worker needs nothing of the service.
  LibraryQuery query = folderRowsInPathOrderQuery(
      kListedColumns,
      database::libraryItemsUnderFolderFilter(db_.libraryItemModel(), key.rootId, key.folder),
      key.folder, afterPath, std::max(0, end - start), start);
  return db_.run([query = std::move(query)](database::Session& s) {
    FolderPage page;
    EntryMaker maker;
    std::string lastPath;
    s.forEachRow(query.sql, query.params, [&](const database::RowCursor& r) {
      const ListedRow row = listedRow(r);
      page.items.push_back(maker.make(row));
      lastPath = row.relPath;
    });
    // The path of the last row is what the caller hands back as `afterPath` for the next page.
    if (!page.items.empty()) page.lastPath = QString::fromStdString(lastPath);
    return page;
  });
}

QCoro::Task<std::vector<MediaEntry>> LibraryService::queryItems(QStringList ids) {
  return db_.run([ids = std::move(ids)](database::Session& s) mutable {
    // An id given twice could otherwise fall into two chunks and yield its item twice.
    ids.removeDuplicates();
    std::vector<MediaEntry> items;
    items.reserve(std::size_t(ids.size()));
    EntryMaker maker;
    for (const auto chunk : database::chunkList(ids)) {
      const LibraryQuery query = listedRowsWithIdsQuery(kListedColumns, chunk);
      s.forEachRow(query.sql, query.params, [&](const database::RowCursor& r) {
        items.push_back(maker.make(listedRow(r)));
      });
    }
    // Each chunk is a query of its own and its rows are simply appended, so the order across
    // chunks has to be made here.
    sortNewestFirst(items);
    return items;
  });
}

QCoro::Task<qint64> LibraryService::totalBytesFor(std::optional<QString> folderKey) {
  // The data access object lives in this coroutine's frame until the sum is there; returning its
  // task directly would destroy it too early.
  database::LibraryIndexDao dao(db_);
  auto summing = dao.totalBytesFor(std::move(folderKey));
  co_return co_await std::move(summing);
}

QCoro::Task<QHash<QString, qint64>> LibraryService::itemSizes() {
  return db_.run([](database::Session& s) {
    QHash<QString, qint64> sizes;
    s.forEachRow("SELECT id, size FROM library_item_model", {},
                 [&sizes](const database::RowCursor& row) {
                   // A row without a recorded size is still listed, with 0, so every item id has
                   // an entry.
                   sizes.insert(row.text(0), row.isNull(1) ? 0 : row.integer(1));
                 });
    return sizes;
  });
}

}  // namespace vellora::library
