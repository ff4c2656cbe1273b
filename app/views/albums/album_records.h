#pragma once

#include "app/database/catalog_store.h"
#include "app/views/data/album_membership.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vellora::views {

// An album as recording a change of it for the cloud catalog reads it.
struct Album {
  qint64 id = 0;
  std::optional<QString> uid;
  std::optional<QString> hlc;
  QString name;
  QString nameKey;
  std::optional<QString> coverKey;
  qint64 position = 0;
  bool fromAccount = false;
  bool operator==(const Album&) const = default;
};
Album albumOf(const database::AlbumModelData& row);

// Every album, by position then id.
QCoro::Task<std::vector<Album>> loadAlbums(database::AlbumRepository& albums);
QCoro::Task<std::vector<AlbumListEntry>> loadAlbumEntries(database::AlbumRepository& albums);

}  // namespace vellora::views
