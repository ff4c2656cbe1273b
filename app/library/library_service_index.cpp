#include "app/library/item_listing.h"
#include "app/library/item_rows.h"
#include "app/library/library_index_queries.h"
#include "app/library/library_service.h"
#include "app/library/media_entry.h"

namespace vellora::library {

MediaEntry LibraryService::itemFromRow(const database::LibraryItemRow& row) {
  itemFolders_.insert(row.id, row.folderId);
  if (row.missingSince) {
    missingItemIds_.insert(row.id);
  } else {
    missingItemIds_.remove(row.id);
  }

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
  item.takenTime = libraryTakenTime(row.takenAt, row.tzOffsetMin);
  if (row.tzOffsetMin) {
    // Stored in whole seconds, so the milliseconds are exact.
    item.takenAtMs = row.takenAt.toMSecsSinceEpoch();
    item.tzOffsetMin = int(*row.tzOffsetMin);
  }
  // No zone, yet a capture time of its own: the file's metadata gave a time without a zone.
  item.isFloatingTime = !row.tzOffsetMin && row.takenAt != row.modifiedAt;
  item.isScreenshot = item.kind != MediaKind::video && isScreenshotName(item.name);
  item.mime = row.mime;
  return item;
}

QCoro::Task<int> LibraryService::countItems() {
  return countLibraryItems(db_);
}

QCoro::Task<std::vector<MediaEntry>> LibraryService::queryPage(int start, int end) {
  auto reading = queryLibraryItemsPage(db_, start, end);
  const std::vector<database::LibraryItemRow> rows = co_await std::move(reading);
  std::vector<MediaEntry> items;
  items.reserve(rows.size());
  for (const database::LibraryItemRow& row : rows) items.push_back(itemFromRow(row));
  co_return items;
}

QCoro::Task<LibraryService::Page> LibraryService::queryPage(
    int start, int end, std::optional<LibraryPageCursor> after) {
  if (!after) start = std::max(0, start);
  const int limit = std::max(0, end - start);
  std::vector<database::LibraryItemRow> rows;
  if (after || start == 0) {
    auto reading = queryLibraryItemsAfter(db_, std::move(after), limit);
    rows = co_await std::move(reading);
  } else {
    auto reading = queryLibraryItemsPage(db_, start, end);
    rows = co_await std::move(reading);
  }
  Page page;
  page.items.reserve(rows.size());
  for (const database::LibraryItemRow& row : rows) page.items.push_back(itemFromRow(row));
  if (!rows.empty()) {
    page.last = LibraryPageCursor{database::secondsSinceEpoch(rows.back().takenAt), rows.back().id};
  }
  co_return page;
}

}  // namespace vellora::library
