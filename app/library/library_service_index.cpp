#include "app/database/library_index_dao.h"
#include "app/library/item_listing.h"
#include "app/library/item_rows.h"
#include "app/library/library_index_queries.h"
#include "app/library/library_service.h"
#include "app/library/media_entry.h"

namespace vellora::library {

namespace {

// What the listing reads of a row.
struct ListedRow {
  QString id;
  QString folderId;
  QString relPath;
  qint64 modifiedAtSecs = 0;
  qint64 takenAtSecs = 0;
  std::optional<qint64> tzOffsetMin;
  std::optional<qint64> width;
  std::optional<qint64> height;
  std::optional<qint64> orientation;
  std::optional<qint64> durationMs;
  std::optional<QString> mime;
  QString kind;
  bool missing = false;
};

// Those columns, in this order, for the pages of the index.
constexpr std::string_view kListedColumns =
    "id, folder_id, rel_path, modified_at, taken_at, tz_offset_min, width, height, orientation, "
    "duration_ms, mime, kind, missing_since";

std::optional<qint64> optionalInteger(const database::DbValue& v) {
  return v.isNull() ? std::nullopt : std::optional<qint64>(v.toInteger());
}

// By position: a page is read without a name lookup per cell, and without making date-times
// of columns the listing only compares (each one a trip through the local zone).
ListedRow listedRow(const database::ResultRow& r) {
  ListedRow row;
  row.id = r.at(0).toText();
  row.folderId = r.at(1).toText();
  row.relPath = r.at(2).toText();
  row.modifiedAtSecs = r.at(3).toInteger();
  row.takenAtSecs = r.at(4).toInteger();
  row.tzOffsetMin = optionalInteger(r.at(5));
  row.width = optionalInteger(r.at(6));
  row.height = optionalInteger(r.at(7));
  row.orientation = optionalInteger(r.at(8));
  row.durationMs = optionalInteger(r.at(9));
  if (!r.at(10).isNull()) row.mime = r.at(10).toText();
  row.kind = r.at(11).toText();
  row.missing = !r.at(12).isNull();
  return row;
}

ListedRow listedRow(const database::LibraryItemRow& r) {
  return {r.id,
          r.folderId,
          r.relPath,
          database::secondsSinceEpoch(r.modifiedAt),
          database::secondsSinceEpoch(r.takenAt),
          r.tzOffsetMin,
          r.width,
          r.height,
          r.orientation,
          r.durationMs,
          r.mime,
          r.kind,
          r.missingSince.has_value()};
}

// What a row reads as in the listing. Touches nothing else, so it may run on the database's
// worker.
MediaEntry entryOf(const ListedRow& row) {
  MediaEntry item;
  item.key = row.id;
  item.name = row.relPath.mid(row.relPath.lastIndexOf(u'/') + 1);
  const qint64 orientation = row.orientation.value_or(1);
  const int width = int(row.width.value_or(0));
  const int height = int(row.height.value_or(0));
  const bool turned = orientation >= 5 && orientation <= 8;  // a quarter turn
  item.width = turned ? height : width;
  item.height = turned ? width : height;
  item.kind = row.kind == item_kind::video ? MediaKind::video : MediaKind::image;
  if (item.kind == MediaKind::video) {
    item.duration = std::chrono::milliseconds(row.durationMs.value_or(0));
  }
  item.takenTime = libraryTakenTime(row.takenAtSecs, row.tzOffsetMin);
  if (row.tzOffsetMin) {
    item.takenAtMs = row.takenAtSecs * 1000;
    item.tzOffsetMin = int(*row.tzOffsetMin);
  }
  // No zone, yet a capture time of its own: the file's metadata gave a time without a zone.
  item.isFloatingTime = !row.tzOffsetMin && row.takenAtSecs != row.modifiedAtSecs;
  item.isScreenshot = item.kind != MediaKind::video && isScreenshotName(item.name);
  item.mime = row.mime;
  return item;
}

// What the service keeps of each row it reads.
struct RowNote {
  QString id;
  QString folderId;
  bool missing = false;
};

}  // namespace

MediaEntry LibraryService::itemFromRow(const database::LibraryItemRow& row) {
  noteItem(row.id, row.folderId, row.missingSince.has_value());
  return entryOf(listedRow(row));
}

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
  // page before while the worker reads; only what the service keeps of each row is done here.
  struct Read {
    Page page;
    std::vector<RowNote> notes;
  };
  auto reading = db_.run([start, end, after = std::move(after)](database::Session& s) {
    const database::Rows rows =
        after || start <= 0
            ? selectListedRowsAfter(s, kListedColumns, after, std::max(0, end - start))
            : selectListedRowsPage(s, kListedColumns, start, end);
    Read read;
    read.page.items.reserve(rows.size());
    read.notes.reserve(rows.size());
    ListedRow row;
    for (const database::ResultRow r : rows) {
      row = listedRow(r);
      read.page.items.push_back(entryOf(row));
      read.notes.push_back({row.id, row.folderId, row.missing});
    }
    if (!rows.empty()) read.page.last = LibraryPageCursor{row.takenAtSecs, row.id};
    return read;
  });
  Read read = co_await std::move(reading);
  for (const RowNote& note : read.notes) noteItem(note.id, note.folderId, note.missing);
  co_return std::move(read.page);
}

QCoro::Task<qint64> LibraryService::totalBytesFor(std::optional<QString> folderKey) {
  database::LibraryIndexDao dao(db_);
  auto summing = dao.totalBytesFor(std::move(folderKey));
  co_return co_await std::move(summing);
}

}  // namespace vellora::library
