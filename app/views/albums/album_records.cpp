/*
 * Reads the album rows through the repository and turns each into a value the views work with,
 * keeping the order the repository gave them.
 */
#include "app/views/albums/album_records.h"

namespace vellora::views {

// Filled by position, so this order must follow the fields of Album: swapping uid and hlc would
// still compile and mix them up.
Album albumOf(const database::AlbumModelData& row) {
  return {row.id,      row.uid,          row.hlc,      row.name,
          row.nameKey, row.coverMediaId, row.position, row.fromAccount};
}

QCoro::Task<std::vector<Album>> loadAlbums(database::AlbumRepository& albums) {
  const std::vector<database::AlbumModelData> rows = co_await albums.albumRows();
  std::vector<Album> out;
  out.reserve(rows.size());
  for (const database::AlbumModelData& row : rows) out.push_back(albumOf(row));
  co_return out;
}

QCoro::Task<std::vector<AlbumListEntry>> loadAlbumEntries(database::AlbumRepository& albums) {
  const std::vector<database::AlbumModelData> rows = co_await albums.albumRows();
  std::vector<AlbumListEntry> out;
  out.reserve(rows.size());
  for (const database::AlbumModelData& row : rows) out.push_back(albumListEntry(row));
  co_return out;
}

}  // namespace vellora::views
