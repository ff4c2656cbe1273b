/*
 * Runs the album commands on top of the catalog writer. Creating and renaming first load the
 * present albums, check the name against their keys and write only when the check raises no error.
 * The other commands hand their arguments to the writer without reading the albums, and where a
 * write takes a time it is the clock's at that moment.
 */
#include "app/views/albums/album_use_cases.h"

#include "app/views/albums/album_records.h"

namespace vellora::views {
namespace {

QSet<QString> nameKeysOf(const std::vector<AlbumListEntry>& entries) {
  QSet<QString> keys;
  keys.reserve(qsizetype(entries.size()));
  for (const AlbumListEntry& entry : entries) keys.insert(entry.nameKey);
  return keys;
}

}  // namespace

QCoro::Task<CreateAlbumResult> CreateAlbumUseCase::call(QString name) {
  const std::vector<AlbumListEntry> entries = co_await loadAlbumEntries(writer_.store().albums);
  if (auto error = validateAlbumName(name, nameKeysOf(entries))) co_return *error;
  co_return co_await writer_.createAlbum(std::move(name), clock_.now());
}

QCoro::Task<RenameAlbumResult> RenameAlbumUseCase::call(qint64 albumId, QString name) {
  const std::vector<AlbumListEntry> entries = co_await loadAlbumEntries(writer_.store().albums);
  const AlbumListEntry* album = nullptr;
  for (const AlbumListEntry& entry : entries) {
    if (entry.id == albumId) album = &entry;  // the last one that matches
  }
  if (!album) co_return RenameAlbumResult{};
  // The album's own key goes along as the exception, since it is also in the set and would
  // otherwise count as taken.
  if (auto error = validateAlbumName(name, nameKeysOf(entries), album->nameKey))
    co_return RenameAlbumResult{false, error};
  co_await writer_.renameAlbum(albumId, std::move(name), clock_.now());
  co_return RenameAlbumResult{true, std::nullopt};
}

QCoro::Task<> DeleteAlbumUseCase::call(qint64 albumId) {
  return writer_.deleteAlbum(albumId);
}

QCoro::Task<> ReorderAlbumsUseCase::call(std::vector<qint64> albumIds) {
  return writer_.reorderAlbums(std::move(albumIds));
}

QCoro::Task<> SetAlbumCoverUseCase::call(qint64 albumId, QString coverKey) {
  return writer_.setCover(albumId, std::move(coverKey), clock_.now());
}

QCoro::Task<AddToAlbumResult> AddToAlbumUseCase::call(qint64 albumId, QStringList keys) {
  // Read before the move below, after which the list no longer tells whether keys were given.
  const bool given = !keys.isEmpty();
  const qint64 added = co_await writer_.addToAlbum(albumId, std::move(keys), clock_.now());
  // Three keys that are all in the album give 0 and true; an empty list gives 0 and false.
  co_return AddToAlbumResult{added, added == 0 && given};
}

QCoro::Task<qint64> RemoveFromAlbumUseCase::call(qint64 albumId, QStringList keys) {
  return writer_.removeFromAlbum(albumId, std::move(keys));
}

}  // namespace vellora::views
