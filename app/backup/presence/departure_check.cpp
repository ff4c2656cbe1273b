/*
 * Departed content is sorted by whether the library still holds it, and the stored departure rows
 * can be loaded and deleted by content id. The sorting works only on the data passed in and
 * touches no database.
 */
#include "app/backup/presence/departure_check.h"

#include "app/database/chunk_list.h"
#include "app/database/sql_filter.h"

namespace vellora::backup {

// The outcomes do not exclude each other: two departures with the same content id but different
// items can put it both in gone and in undecided.
DepartureSorting sortDepartures(const std::vector<database::LibraryDepartureRow>& departures,
                                const QHash<QString, database::MediaFingerprint>& fingerprints,
                                const QHash<QString, qint64>& itemSizes) {
  DepartureSorting sorting;
  if (departures.empty()) return sorting;
  // A file not hashed yet may be a departed one, moved: matched by its size.
  QSet<qint64> unhashedSizes;
  for (auto it = itemSizes.cbegin(); it != itemSizes.cend(); ++it) {
    if (!fingerprints.contains(it.key())) unhashedSizes.insert(it.value());
  }
  QSet<QString> settled;
  for (const database::LibraryDepartureRow& departure : departures) {
    const QString& contentId = departure.contentId;
    // Without a listed item only the size is left to go by: a departure of 2048 bytes is undecided
    // while some unhashed file has 2048 bytes, and gone otherwise.
    if (!departure.assetId || !itemSizes.contains(*departure.assetId)) {
      if (unhashedSizes.contains(departure.size)) {
        sorting.check.undecided.insert(contentId);
      } else {
        sorting.check.gone.insert(contentId);
      }
      continue;
    }
    const auto fingerprint = fingerprints.constFind(*departure.assetId);
    if (fingerprint == fingerprints.cend()) {
      // The item is listed but not hashed yet, so its content cannot be compared.
      sorting.check.undecided.insert(contentId);
    } else if (fingerprint->contentId == contentId) {
      // The item still holds this content. The set keeps a repeated id from entering the settled
      // list twice.
      if (!settled.contains(contentId)) {
        settled.insert(contentId);
        sorting.settled << contentId;
      }
    } else {
      // The item is there but now holds other content.
      sorting.check.gone.insert(contentId);
    }
  }
  return sorting;
}

QCoro::Task<std::vector<database::LibraryDepartureRow>> DepartureStore::loadDepartures() {
  return db_.run([](database::Session& s) {
    return s.selectRows<database::LibraryDepartureRow>(
        "SELECT content_id, size, asset_id, departed_at FROM library_departure_model");
  });
}

QCoro::Task<> DepartureStore::deleteDepartures(QStringList contentIds) {
  contentIds.removeDuplicates();
  // With no ids left, no transaction is started.
  if (contentIds.isEmpty()) co_return;
  auto deleting = db_.transaction([ids = std::move(contentIds)](database::Session& s) {
    // The chunks share one transaction, so a failure in a later one also undoes the earlier
    // deletions.
    for (auto chunk : database::chunkList(ids)) {
      const database::SqlFilter filter = database::inFilter("content_id", chunk);
      s.execute("DELETE FROM library_departure_model WHERE " + filter.sql, filter.params,
                {QStringLiteral("library_departure_model")});
    }
  });
  co_await std::move(deleting);
}

}  // namespace vellora::backup
