/*
 * Reads one item's details and byte sums from the library index through coroutines. loadItemInfo
 * has the locator find the row and root and flattens both into one LibraryItemInfo. The sums come
 * from the database, and selectionBytes adds the cloud sizes, worked out on the calling thread, to
 * the sum the library returns.
 */
#include "app/views/inspector/inspector_library.h"

#include "app/database/library_index_dao.h"
#include "app/library/library_locator.h"
#include "app/views/inspector/inspector_cloud.h"

#include <algorithm>

namespace vellora::views {

QString pathDirectory(const LibraryItemInfo& info) {
  // "2024/May/a.jpg" gives "2024/May", without the slash.
  const qsizetype slash = info.relativePath.lastIndexOf(u'/');
  return slash < 0 ? QString() : info.relativePath.left(slash);
}

QCoro::Task<std::optional<LibraryItemInfo>> IndexInspectorLibrary::loadItemInfo(QString key) {
  auto locating = locator_.locate(key);
  const std::optional<library::LibraryFileLocation> found = co_await std::move(locating);
  if (!found) co_return std::nullopt;
  const database::LibraryItemRow& row = found->row;
  LibraryItemInfo info;
  // The key is given away only here, once the lookup that uses it has finished.
  info.key = std::move(key);
  info.rootId = found->root.id;
  info.rootName = found->root.displayName;
  info.absolutePath = found->path;
  info.relativePath = row.relPath;
  info.size = row.size;
  info.takenAt = row.takenAt;
  if (row.tzOffsetMin) info.tzOffsetMin = static_cast<int>(*row.tzOffsetMin);
  // Both must hold: a file in an unavailable root counts as unavailable, and so does one marked
  // missing in an available root.
  info.available = found->root.available && !row.missingSince;
  if (row.pairRelPath) info.pairPath = library::joinRootPath(found->root.path, *row.pairRelPath);
  co_return info;
}

qint64 sumLocalKeyBytes(database::Session& session, const QSet<QString>& keys) {
  QStringList local;
  local.reserve(keys.size());
  for (const QString& key : keys) {
    if (key.startsWith(u"f:")) local.append(key);
  }
  // In index order, each query reads neighbouring pages of the id index.
  std::sort(local.begin(), local.end());
  return database::LibraryIndexDao::sumLibraryItemBytesOfIds(session, local);
}

QCoro::Task<qint64> IndexInspectorLibrary::sizeOfKeys(QSet<QString> keys) {
  // The local keys are picked out on the database's worker, not on the caller's thread.
  auto summing =
      db_.run([keys = std::move(keys)](database::Session& s) { return sumLocalKeyBytes(s, keys); });
  co_return co_await std::move(summing);
}

QCoro::Task<qint64> IndexInspectorLibrary::sectionSize(std::optional<QString> folderKey) {
  database::LibraryIndexDao dao(db_);
  auto summing = dao.totalBytesFor(std::move(folderKey));
  co_return co_await std::move(summing);
}

QCoro::Task<qint64> selectionBytes(InspectorLibrary& library, const CloudMediaRecords* records,
                                   QSet<QString> keys) {
  qint64 cloud = 0;
  if (records) {
    // Has to come before the keys are moved into sizeOfKeys below. Local keys may stay in the
    // loop, since a key without a cloud size adds 0.
    for (const QString& key : keys) cloud += cloudSizeOfKey(*records, key).value_or(0);
  }
  auto summing = library.sizeOfKeys(std::move(keys));
  const qint64 local = co_await std::move(summing);
  co_return local + cloud;
}

}  // namespace vellora::views
